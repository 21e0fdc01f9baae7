/*
 * Converts between Unix seconds and local wall-clock time under the system's current time zone.
 * The conversions go through FILETIME ticks, counted with TQorFileTime's epoch offset and
 * ticks-per-second. Two helpers map seconds to ticks and back, and a third splits ticks into
 * FILETIME's two halves.
 */
#include <windows.h>

#include "platform/file_time.hpp"
#include "platform/time_zone.hpp"

namespace qor::platform {
namespace {

ULONGLONG file_time_of_unix(std::int64_t pUnix) {
  // Shift to the FILETIME epoch first, then scale to ticks.
  return static_cast<ULONGLONG>((pUnix + TQorFileTime::kUnixEpochSeconds) * TQorFileTime::kTicksPerSecond);
}

std::int64_t unix_of(const FILETIME& pTime) {
  ULONGLONG ticks = (static_cast<ULONGLONG>(pTime.dwHighDateTime) << 32) | pTime.dwLowDateTime;
  // The division drops sub-second ticks before the epoch shift back.
  return static_cast<std::int64_t>(ticks / TQorFileTime::kTicksPerSecond) - TQorFileTime::kUnixEpochSeconds;
}

FILETIME to_filetime(ULONGLONG pTicks) {
  return FILETIME{static_cast<DWORD>(pTicks), static_cast<DWORD>(pTicks >> 32)};
}

}  // namespace

// The zone rules of the system's current time zone.
bool unix_to_local(std::int64_t pUnixSeconds, TCivilTime& pLocal) {
  // Seconds before the FILETIME epoch would give negative ticks, so they are refused.
  if (pUnixSeconds < -TQorFileTime::kUnixEpochSeconds) return false;
  FILETIME utc = to_filetime(file_time_of_unix(pUnixSeconds));
  SYSTEMTIME utc_parts{};
  SYSTEMTIME local{};
  if (!FileTimeToSystemTime(&utc, &utc_parts) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc_parts, &local))
    return false;
  pLocal.fYear = local.wYear;
  pLocal.fMonth = local.wMonth;
  pLocal.fDay = local.wDay;
  pLocal.fHour = local.wHour;
  pLocal.fMinute = local.wMinute;
  pLocal.fSecond = local.wSecond;
  FILETIME local_ft{};
  SystemTimeToFileTime(&local, &local_ft);
  // Reading the local fields back as if they were UTC gives the offset: a zone two hours ahead
  // yields 7200.
  pLocal.fUtcOffsetSeconds = static_cast<int>(unix_of(local_ft) - pUnixSeconds);
  return true;
}

std::int64_t local_to_unix(const TCivilTime& pLocal) {
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(pLocal.fYear);
  local.wMonth = static_cast<WORD>(pLocal.fMonth);
  local.wDay = static_cast<WORD>(pLocal.fDay);
  local.wHour = static_cast<WORD>(pLocal.fHour);
  local.wMinute = static_cast<WORD>(pLocal.fMinute);
  local.wSecond = static_cast<WORD>(pLocal.fSecond);
  SYSTEMTIME utc{};
  FILETIME ft{};
  // The local fields are taken as time in the current zone and converted to UTC.
  if (TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) && SystemTimeToFileTime(&utc, &ft))
    return unix_of(ft);
  // Outside the system's range: taken as UTC.
  if (SystemTimeToFileTime(&local, &ft)) return unix_of(ft);
  // 0 when even the plain conversion rejects the fields.
  return 0;
}

// The system reads the zone at every conversion.
void reload_time_zone_rules() {}

std::int64_t unix_now(std::uint32_t* pTicks) {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // pTicks receives the remainder within the second, from 0 to kTicksPerSecond - 1.
  if (pTicks != nullptr) *pTicks = static_cast<std::uint32_t>(ticks % TQorFileTime::kTicksPerSecond);
  return static_cast<std::int64_t>(ticks / TQorFileTime::kTicksPerSecond) - TQorFileTime::kUnixEpochSeconds;
}

}  // namespace qor::platform
