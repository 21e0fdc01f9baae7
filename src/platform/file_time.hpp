/*
 * Converts Unix seconds with nanoseconds into the 100-ns ticks of TQorFileTime and back, and
 * counts days from civil dates for building such times. Ticks are unsigned and compare by value,
 * so the empty time 0 sorts before every date.
 */
#pragma once
// A Windows file time: 100-ns ticks since 1601-01-01 UTC. 0 means "no date".
#include <compare>
#include <cstdint>
#include <ctime>

namespace qor::platform {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (any year).
constexpr std::int64_t DaysFromCivil(std::int64_t pYear, unsigned pMonth, unsigned pDay) {
  // January and February count to the previous year, so each year runs March to February and the
  // leap day falls last.
  pYear -= pMonth <= 2;
  // Floor division for negative years: year -1 gives era -1, not 0.
  const std::int64_t era = (pYear >= 0 ? pYear : pYear - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(pYear - era * 400);
  const unsigned day_of_year = (153 * (pMonth > 2 ? pMonth - 3 : pMonth + 9) + 2) / 5 + pDay - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // Example: 1970-03-01 gives era 4, year_of_era 370, day_of_year 0, day_of_era 135139, and 584388
  // + 135139 - 719468 = 59.
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

struct TQorFileTime {
  std::uint64_t fValue = 0;

  // Seconds between 1601-01-01 and 1970-01-01.
  static constexpr std::int64_t kUnixEpochSeconds = 11644473600LL;
  static constexpr std::int64_t kTicksPerSecond = 10000000LL;

  constexpr bool IsEmpty() const { return fValue == 0; }
  constexpr std::uint32_t dwLowDateTime() const { return static_cast<std::uint32_t>(fValue); }
  constexpr std::uint32_t dwHighDateTime() const {
    return static_cast<std::uint32_t>(fValue >> 32);
  }
  constexpr auto operator<=>(const TQorFileTime&) const = default;

  static constexpr TQorFileTime FromUnix(std::int64_t pSeconds, std::uint32_t pNanoseconds = 0) {
    // Example: FromUnix(0) is 116444736000000000 ticks; nanoseconds truncate to whole ticks, so
    // 999 ns adds 9.
    return TQorFileTime{static_cast<std::uint64_t>(
        (pSeconds + kUnixEpochSeconds) * kTicksPerSecond + pNanoseconds / 100)};
  }
  static constexpr TQorFileTime FromTimespec(const timespec& pTs) {
    return FromUnix(pTs.tv_sec, static_cast<std::uint32_t>(pTs.tv_nsec));
  }
  // Whole seconds since 1970 (floor).
  constexpr std::int64_t ToUnixSeconds() const {
    // Unsigned division floors before the epoch offset is subtracted; SubSecondTicks keeps the
    // remainder, 0 to 9999999.
    return static_cast<std::int64_t>(fValue / kTicksPerSecond) - kUnixEpochSeconds;
  }
  constexpr std::uint32_t SubSecondTicks() const {
    return static_cast<std::uint32_t>(fValue % kTicksPerSecond);
  }
};

}  // namespace qor::platform
