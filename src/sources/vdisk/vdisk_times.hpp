#pragma once
// Date fields as stored in disk images turned into Windows file times.
#include <cstdint>

#include "platform/file_time.hpp"

namespace qor::enumerators {

// A local date and time pOffsetSeconds east of UTC; pTicks are 100-ns units. Fields out of
// range give no date (0).
constexpr platform::TQorFileTime VDiskTimeFromFields(int pYear, int pMonth, int pDay, int pHour,
                                                     int pMinute, int pSecond, std::int64_t pTicks,
                                                     std::int64_t pOffsetSeconds) {
  if (pYear < 1601 || pMonth < 1 || pMonth > 12 || pDay < 1 || pDay > 31 || pHour < 0 ||
      pHour > 23 || pMinute < 0 || pMinute > 59 || pSecond < 0 || pSecond > 60 || pTicks < 0)
    return {};
  std::int64_t seconds =
      platform::DaysFromCivil(pYear, static_cast<unsigned>(pMonth), static_cast<unsigned>(pDay)) *
          86400 +
      pHour * 3600 + pMinute * 60 + pSecond - pOffsetSeconds;
  if (seconds < -platform::TQorFileTime::kUnixEpochSeconds) return {};
  return platform::TQorFileTime{platform::TQorFileTime::FromUnix(seconds).fValue +
                                static_cast<std::uint64_t>(pTicks)};
}

}  // namespace qor::enumerators
