#include "sysutils/date_time_format.hpp"

#include <cmath>
#include <cstdio>

#include "sysutils/exceptions.hpp"

namespace qor::sysutils {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;
// 1899-12-30 in days since 1970-01-01.
constexpr std::int64_t kDateTimeEpochDays = -25569;
// "c", "t" and "ddddd" expand another format once; a format that names itself again stops
// there. Each level multiplies the work by the format's length, and the short date format
// is a command-line value ("cccc…" would otherwise grow as its length to the fourth power).
constexpr int kMaxNesting = 1;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool starts_with_nocase(const std::string& pText, std::size_t pPos, const char* pPrefix) {
  for (std::size_t i = 0; pPrefix[i] != '\0'; ++i) {
    if (pPos + i >= pText.size() || upper(pText[pPos + i]) != pPrefix[i]) return false;
  }
  return true;
}

void append_number(std::string& pOut, int pValue, int pDigits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", pDigits, pValue);
  pOut += buf;
}

// An AM/PM marker from pPos on, outside quotes: the hour is then on a 12-hour clock.
bool uses_12_hour_clock(const std::string& pFormat, std::size_t pPos) {
  char quote = 0;
  for (std::size_t i = pPos; i < pFormat.size(); ++i) {
    char c = pFormat[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (starts_with_nocase(pFormat, i, "AM/PM") || starts_with_nocase(pFormat, i, "A/P") ||
        starts_with_nocase(pFormat, i, "AMPM"))
      return true;
  }
  return false;
}

class Formatter {
 public:
  Formatter(const TDecodedDateTime& pValue, const TFormatSettings& pSettings)
      : fValue(pValue), fSettings(pSettings) {}

  void Run(const std::string& pFormat, int pNesting) {
    if (pNesting > kMaxNesting) return;
    char last_token = ' ';
    std::size_t i = 0;
    while (i < pFormat.size()) {
      char c = pFormat[i];
      char token = upper(c);
      if (token >= 'A' && token <= 'Z') {
        if (token == 'M' && last_token == 'H') token = 'N';
        last_token = token;
      }
      std::size_t count = 1;
      auto take_run = [&] {
        while (i + count < pFormat.size() && upper(pFormat[i + count]) == upper(c)) ++count;
      };
      switch (token) {
        case '"':
        case '\'': {
          std::size_t end = pFormat.find(c, i + 1);
          if (end == std::string::npos) end = pFormat.size();
          fOut.append(pFormat, i + 1, end - i - 1);
          i = end + 1;
          continue;
        }
        case 'Y':
          take_run();
          if (count <= 2)
            append_number(fOut, fValue.fYear % 100, 2);
          else
            append_number(fOut, fValue.fYear, 4);
          break;
        case 'M':
          take_run();
          if (count <= 2)
            append_number(fOut, fValue.fMonth, static_cast<int>(count));
          else if (count == 3)
            fOut += fSettings.fShortMonthNames[fValue.fMonth - 1];
          else
            fOut += fSettings.fLongMonthNames[fValue.fMonth - 1];
          break;
        case 'D':
          take_run();
          if (count <= 2)
            append_number(fOut, fValue.fDay, static_cast<int>(count));
          else if (count == 3)
            fOut += fSettings.fShortDayNames[fValue.fDayOfWeek];
          else if (count == 4)
            fOut += fSettings.fLongDayNames[fValue.fDayOfWeek];
          else if (count == 5)
            Run(fSettings.fShortDateFormat, pNesting + 1);
          else
            Run(fSettings.fLongDateFormat, pNesting + 1);
          break;
        case 'H': {
          take_run();
          int hour = fValue.fHour;
          if (uses_12_hour_clock(pFormat, i)) {
            hour %= 12;
            if (hour == 0) hour = 12;
          }
          append_number(fOut, hour, count >= 2 ? 2 : 1);
          break;
        }
        case 'N':
          take_run();
          append_number(fOut, fValue.fMinute, count >= 2 ? 2 : 1);
          break;
        case 'S':
          take_run();
          append_number(fOut, fValue.fSecond, count >= 2 ? 2 : 1);
          break;
        case 'Z':
          take_run();
          append_number(fOut, fValue.fMillisecond, count >= 3 ? 3 : 1);
          break;
        case 'T':
          take_run();
          Run(count == 1 ? fSettings.fShortTimeFormat : fSettings.fLongTimeFormat, pNesting + 1);
          break;
        case 'C':
          Run(fSettings.fShortDateFormat, pNesting + 1);
          if (fValue.fHour != 0 || fValue.fMinute != 0 || fValue.fSecond != 0 ||
              fValue.fMillisecond != 0) {
            fOut += ' ';
            Run(fSettings.fLongTimeFormat, pNesting + 1);
          }
          break;
        case 'A': {
          bool pm = fValue.fHour >= 12;
          if (starts_with_nocase(pFormat, i, "AM/PM")) {
            // The marker keeps the letter case written in the format.
            fOut.append(pFormat, i + (pm ? 3 : 0), 2);
            count = 5;
          } else if (starts_with_nocase(pFormat, i, "A/P")) {
            fOut += pFormat[i + (pm ? 2 : 0)];
            count = 3;
          } else if (starts_with_nocase(pFormat, i, "AMPM")) {
            fOut += pm ? fSettings.fTimePMString : fSettings.fTimeAMString;
            count = 4;
          } else {
            fOut += c;
          }
          break;
        }
        case '/':
          fOut += fSettings.fDateSeparator;
          break;
        case ':':
          fOut += fSettings.fTimeSeparator;
          break;
        default:
          fOut += c;
          break;
      }
      i += count;
    }
  }

  std::string Take() { return std::move(fOut); }

 private:
  const TDecodedDateTime& fValue;
  const TFormatSettings& fSettings;
  std::string fOut;
};

}  // namespace

void CivilFromDays(std::int64_t pDays, int& pYear, int& pMonth, int& pDay) {
  pDays += 719468;
  const std::int64_t era = (pDays >= 0 ? pDays : pDays - 146096) / 146097;
  const auto doe = static_cast<unsigned>(pDays - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  pDay = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  pMonth = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  pYear = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (pMonth <= 2));
}

bool DecodeDateTimeValue(double pDateTime, TDecodedDateTime& pDecoded) {
  if (!std::isfinite(pDateTime)) return false;
  // Beyond 9999-12-31 or before 0001-01-01.
  if (pDateTime >= 2958466.0 || pDateTime <= -693594.0) return false;
  // Before 1899-12-30 the fraction still counts forward from midnight.
  double whole = std::trunc(pDateTime);
  auto days = static_cast<std::int64_t>(whole);
  auto ms = static_cast<std::int64_t>(std::llround(std::fabs(pDateTime - whole) * kMsPerDay));
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += pDateTime >= 0 ? 1 : -1;
  }
  std::int64_t unix_days = days + kDateTimeEpochDays;
  CivilFromDays(unix_days, pDecoded.fYear, pDecoded.fMonth, pDecoded.fDay);
  pDecoded.fHour = static_cast<int>(ms / 3600000);
  pDecoded.fMinute = static_cast<int>(ms / 60000 % 60);
  pDecoded.fSecond = static_cast<int>(ms / 1000 % 60);
  pDecoded.fMillisecond = static_cast<int>(ms % 1000);
  // 1970-01-01 was a Thursday.
  pDecoded.fDayOfWeek = static_cast<int>(((unix_days % 7) + 7 + 4) % 7);
  return pDecoded.fYear >= 1 && pDecoded.fYear <= 9999;
}

double EncodeDateTimeValue(int pYear, int pMonth, int pDay, int pHour, int pMinute, int pSecond,
                           int pMillisecond) {
  double days = static_cast<double>(
      DaysFromCivil(pYear, static_cast<unsigned>(pMonth), static_cast<unsigned>(pDay)) -
      kDateTimeEpochDays);
  double time = static_cast<double>(((pHour * 60 + pMinute) * 60 + pSecond) * 1000 + pMillisecond) /
                kMsPerDay;
  return days >= 0 ? days + time : days - time;
}

std::string FormatDateTimeWith(const std::string& pFormat, double pDateTime,
                               const TFormatSettings& pSettings) {
  TDecodedDateTime decoded;
  if (!DecodeDateTimeValue(pDateTime, decoded)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", pDateTime);
    throw EConvertError(std::string("Invalid argument to date encode: ") + buf);
  }
  Formatter formatter(decoded, pSettings);
  formatter.Run(pFormat, 0);
  return formatter.Take();
}

}  // namespace qor::sysutils
