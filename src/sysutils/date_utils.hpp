#pragma once
// Dates: file times, OLE date-times (days since 1899-12-30, fraction = time of day) and
// their texts in the named formats. Local times follow the system's zone rules.
#include <cstdint>
#include <string>

#include "sysutils/file_time.hpp"
#include "sysutils/format_settings.hpp"

namespace qor::sysutils {

using TDateTime = double;

// 1970-01-01 00:00 as a date-time; dates on or before it print empty.
inline constexpr TDateTime kUnixEpochDateTime = 25569.0;

enum class TDateFormat : std::uint8_t {
  dfDate = 0,
  dfDateTimeShort,
  dfDateTimeLong,
  dfDateTimeISO,
  dfDateTimeISOTZD,
  dfTimeShort,
  dfTimeLong,
  dfDateISO,
};

// A date-time known to be in UTC.
struct TUTCDateTime {
  TDateTime fValue = 0;
  // The local date-time converted to UTC; 0 stays 0.
  static TUTCDateTime FromLocal(TDateTime pLocal);
  static TUTCDateTime Now();
};

class TDateUtils {
 public:
  TDateUtils() = delete;

  // The settings' short date format, "/" replaced by the date separator and "m" by "M".
  static std::string GetShortDateFormat();
  // The format string of a named format; EUnknownEnumException outside the range.
  static std::string GetDateFormat(TDateFormat pDateFormat);
  static TFormatSettings GetISOFormatSettings();
  // A locale-style pattern ("dd.MM.yyyy", "HH:mm tt") in the format-string language.
  static std::string IsoFormatToFormatString(const std::string& pIsoFormat);
  // "yyyy-MM-dd_hh-nn-ss", for file-name prefixes.
  static std::string GetPrefixByDateTime(TDateTime pDateTime);
  // 0 when closer than pResolution days, else -1 or +1.
  static int Compare(TDateTime pDateTime1, TDateTime pDateTime2, double pResolution);

  // Formats with a format string and the process settings (or the given ones). Validity
  // is not checked here.
  static std::string FormatDateTime(const std::string& pFormat, TDateTime pDateTime);
  static std::string FormatDateTime(const std::string& pFormat, TDateTime pDateTime,
                                    const TFormatSettings& pSettings);
  // Short date, plus a blank and the short time with pWithTime; empty when invalid.
  static std::string DateTimeToString(TDateTime pDateTime, bool pWithTime,
                                      bool pCatchInvalidOpError = true);
  // The date-time in the named format; empty for 0, NaN and dates up to 1970-01-01 00:00.
  static std::string DateTimeToString(TDateTime pDateTime, TDateFormat pDateTimeFormat,
                                      bool pCatchInvalidOpError = true);
  // The numeric value, at most 15 significant digits, "." as decimal point.
  static std::string ToSQLString(TDateTime pDateTime);

  static bool IsValidDateTime(TDateTime pDateTime);
  static TDateTime EncodeDateTime(int pYear, int pMonth, int pDay, int pHour = 0, int pMinute = 0,
                                  int pSecond = 0, int pMillisecond = 0);
};

// File time <-> date-time. 0 stays 0; unrepresentable values give 0 (an EConvertError in
// debug mode).
TDateTime FileTimeToLocalDateTime(TQorFileTime pFileTime);
TQorFileTime LocalDateTimeToFileTime(TDateTime pLocal);
// The file time as a date-time without zone conversion.
TUTCDateTime ToUTCDateTime(TQorFileTime pFileTime);
TQorFileTime UTCDateTimeToFileTime(TUTCDateTime pUtc);

// The listing's text of a date column: empty for 0 and dates up to 1970-01-01 00:00 local.
std::string FileTimeToString(TQorFileTime pFileTime, TDateFormat pDateFormat);
std::string FileTimeToString(TQorFileTime pFileTime, bool pWithTime);
// "Just now", "5 minutes ago", "3 hours ago", or the date (with time within three days).
std::string FileTimeToHumanReadable(TQorFileTime pFileTime, int pLeaveBlankForLessSeconds = 0);
// 0 when closer than pResolution ticks, else -1 or +1.
int CompareFileTimes(TQorFileTime pA, TQorFileTime pB, std::uint64_t pResolution);
std::int64_t SecondsBetween(TQorFileTime pA, TQorFileTime pB);
std::int64_t MinutesBetween(TQorFileTime pA, TQorFileTime pB);
std::int64_t HoursBetween(TQorFileTime pA, TQorFileTime pB);
// The current UTC time.
TQorFileTime FileTimeNow();

}  // namespace qor::sysutils
