#pragma once
// Local time with the system's zone rules. The rules are loaded once per process; no call
// here touches the file system afterwards.
#include <cstdint>

namespace qor::platform {

struct TCivilTime {
  int fYear = 1970;
  int fMonth = 1;  // 1..12
  int fDay = 1;    // 1..31
  int fHour = 0;
  int fMinute = 0;
  int fSecond = 0;
  int fUtcOffsetSeconds = 0;  // local minus UTC, for local times
};

// The local calendar time of seconds since 1970 UTC; false when out of range.
bool unix_to_local(std::int64_t pUnixSeconds, TCivilTime& pLocal);

// Seconds since 1970 UTC of a local calendar time (fields as given, offset ignored). A time
// in a gap of a clock change is taken with the offset before the change.
std::int64_t local_to_unix(const TCivilTime& pLocal);

// Reads the zone rules again (after TZ changed; tests).
void reload_time_zone_rules();

// Seconds since 1970 UTC, now, and the sub-second part in 100-ns ticks.
std::int64_t unix_now(std::uint32_t* pTicks = nullptr);

}  // namespace qor::platform
