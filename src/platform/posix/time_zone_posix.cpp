/*
 * Converts between Unix seconds and local calendar time using the C library's zone rules.
 * load_zone_rules runs tzset once per process. After that, localtime_r alone answers each offset
 * query, and local_to_unix inverts it by probing the offsets of nearby instants.
 * reload_time_zone_rules forces tzset again for a TZ that has changed.
 */
#include <time.h>

#include <mutex>

#include "platform/file_time.hpp"
#include "platform/time_zone.hpp"

namespace qor::platform {
namespace {

// The zone rules are read here once; localtime_r does not reread them (mktime would stat
// the zone file on every call, so it is not used).
void load_zone_rules() {
  static std::once_flag once;
  std::call_once(once, [] { tzset(); });
}

// Reports false, leaving pOffset untouched, when localtime_r cannot represent the instant.
bool offset_at(std::int64_t pUnix, int& pOffset) {
  time_t t = static_cast<time_t>(pUnix);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return false;
  pOffset = static_cast<int>(local.tm_gmtoff);
  return true;
}

// An instant that localtime_r cannot represent counts as offset 0, so local_to_unix still returns
// a value.
int offset_or_zero(std::int64_t pUnix) {
  int offset = 0;
  return offset_at(pUnix, offset) ? offset : 0;
}

}  // namespace

bool unix_to_local(std::int64_t pUnixSeconds, TCivilTime& pLocal) {
  load_zone_rules();
  time_t t = static_cast<time_t>(pUnixSeconds);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return false;
  pLocal.fYear = local.tm_year + 1900;
  pLocal.fMonth = local.tm_mon + 1;
  pLocal.fDay = local.tm_mday;
  pLocal.fHour = local.tm_hour;
  pLocal.fMinute = local.tm_min;
  pLocal.fSecond = local.tm_sec;
  pLocal.fUtcOffsetSeconds = static_cast<int>(local.tm_gmtoff);
  return true;
}

std::int64_t local_to_unix(const TCivilTime& pLocal) {
  load_zone_rules();
  // The civil fields are first read as if they were UTC. For example, local 2:30 gives T = 2:30
  // UTC of that day.
  const std::int64_t as_utc = DaysFromCivil(pLocal.fYear, static_cast<unsigned>(pLocal.fMonth),
                                            static_cast<unsigned>(pLocal.fDay)) *
                                  86400 +
                              pLocal.fHour * 3600 + pLocal.fMinute * 60 + pLocal.fSecond;
  // In a zone that moves from +3600 to +7200 at 1:00 UTC, local 2:30 falls in the gap. offset(T)
  // is 7200, so first = offset(0:30 UTC) = 3600, and second = offset(1:30 UTC) = 7200.
  const int first = offset_or_zero(as_utc - offset_or_zero(as_utc));
  const int second = offset_or_zero(as_utc - first);
  // A candidate offset is accepted when the instant it yields has that same offset. In the gap
  // example neither candidate passes, so the smaller one, 3600, is used. The result is 1:30 UTC,
  // that is the offset before the change.
  if (offset_or_zero(as_utc - first) == first) return as_utc - first;
  if (offset_or_zero(as_utc - second) == second) return as_utc - second;
  return as_utc - (first < second ? first : second);
}

void reload_time_zone_rules() {
  load_zone_rules();
  // call_once has already fired, so tzset is called directly to read TZ again.
  tzset();
}

std::int64_t unix_now(std::uint32_t* pTicks) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  // tv_nsec / 100 gives 100-ns ticks in the range 0..9,999,999.
  if (pTicks != nullptr) *pTicks = static_cast<std::uint32_t>(now.tv_nsec / 100);
  return now.tv_sec;
}

}  // namespace qor::platform
