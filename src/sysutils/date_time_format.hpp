#pragma once
// The date-time format-string language: "yyyy" "MM" "dd" "hh" "nn" "ss" "zzz" "AMPM" ...,
// "/" and ":" for the settings' separators, quoted text copied as it is.
#include <cstdint>
#include <string>

#include "platform/file_time.hpp"
#include "sysutils/format_settings.hpp"

namespace qor::sysutils {

struct TDecodedDateTime {
  int fYear = 1899;
  int fMonth = 12;
  int fDay = 30;
  int fHour = 0;
  int fMinute = 0;
  int fSecond = 0;
  int fMillisecond = 0;
  int fDayOfWeek = 0;  // 0 = Sunday
};

// Splits a date-time (days since 1899-12-30, fraction = time of day) to the millisecond.
// False for NaN, infinities and years outside 1..9999.
bool DecodeDateTimeValue(double pDateTime, TDecodedDateTime& pDecoded);
double EncodeDateTimeValue(int pYear, int pMonth, int pDay, int pHour, int pMinute, int pSecond,
                           int pMillisecond);
// Days since 1970-01-01 of a calendar date, and back.
using platform::DaysFromCivil;
void CivilFromDays(std::int64_t pDays, int& pYear, int& pMonth, int& pDay);

// Formats; raises EConvertError for a date-time that cannot be decoded.
std::string FormatDateTimeWith(const std::string& pFormat, double pDateTime,
                               const TFormatSettings& pSettings);

}  // namespace qor::sysutils
