/*
 * Turns the text values of listing switches into typed values: integers, attribute bit masks,
 * local dates and their UTC file times, list separators, column name lists and date format names.
 * Each reader answers nullopt on refusal rather than throwing, so the switch handler that calls it
 * chooses the message and the exit code. The date reader and the file time conversion share one
 * days-per-month table, so the day check and the day carry follow the same calendar.
 */
#include "app/switch_values.hpp"

#include <charconv>

#include "platform/time_zone.hpp"
#include "sysutils/command_line.hpp"

namespace qor::app {
namespace {

// One leading '+' is dropped and a second one ("++5") is refused here, because from_chars takes no
// '+'. from_chars must consume the whole text, so "12a" or " 12" is refused, and a value out of
// range of T sets ec and gives nullopt.
template <class T>
std::optional<T> parse_integer(std::string_view pValue) {
  if (!pValue.empty() && pValue.front() == '+') pValue.remove_prefix(1);
  if (pValue.empty() || pValue.front() == '+') return std::nullopt;
  T result{};
  auto [end, ec] = std::from_chars(pValue.data(), pValue.data() + pValue.size(), result);
  if (ec != std::errc() || end != pValue.data() + pValue.size()) return std::nullopt;
  return result;
}

// Letters are folded to upper case first, so "r" and "R" give the same bit; an unknown letter
// gives 0, which the caller takes as refusal. 'I' and 'N' share one bit.
std::uint32_t attribute_bit(char pLetter) {
  switch (pLetter >= 'a' && pLetter <= 'z' ? static_cast<char>(pLetter - 'a' + 'A') : pLetter) {
    case 'R':
      return 0x1;
    case 'H':
      return 0x2;
    case 'S':
      return 0x4;
    case 'D':
      return 0x10;
    case 'A':
      return 0x20;
    case 'T':
      return 0x100;
    case 'Q':
      return 0x200;
    case 'L':
      return 0x400;
    case 'C':
      return 0x800;
    case 'O':
      return 0x1000;
    case 'I':
    case 'N':
      return 0x2000;
    case 'E':
      return 0x4000;
    case 'Z':
      return 0x8000;
    case 'P':
      return 0x80000;
    case 'U':
      return 0x100000;
    case 'M':
      return 0x400000;
    default:
      return 0;
  }
}

// Reads 1..pMaxDigits decimal digits at pPos.
std::optional<int> read_number(std::string_view pText, size_t& pPos, size_t pMaxDigits) {
  // pPos advances past the digits read and stays where reading stopped: with pMaxDigits 4, "20245"
  // yields 2024 and leaves pPos on the '5', which the following expect then refuses. With no digit
  // at all the result is nullopt and pPos is unchanged.
  size_t start = pPos;
  int value = 0;
  while (pPos < pText.size() && pText[pPos] >= '0' && pText[pPos] <= '9' &&
         pPos - start < pMaxDigits) {
    value = value * 10 + (pText[pPos] - '0');
    ++pPos;
  }
  if (pPos == start) return std::nullopt;
  return value;
}

bool expect(std::string_view pText, size_t& pPos, char pChar) {
  if (pPos >= pText.size() || pText[pPos] != pChar) return false;
  ++pPos;
  return true;
}

// Gregorian leap rule: 2000 and 2024 get a 29-day February, 1900 does not. pMonth must be 1..12,
// since it indexes the table.
int days_in_month(int pYear, int pMonth) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (pYear % 4 == 0 && pYear % 100 != 0) || pYear % 400 == 0;
  return pMonth == 2 && leap ? 29 : kDays[pMonth - 1];
}

}  // namespace

std::optional<std::int32_t> ParseInt32(std::string_view pValue) {
  return parse_integer<std::int32_t>(pValue);
}
std::optional<std::int64_t> ParseInt64(std::string_view pValue) {
  return parse_integer<std::int64_t>(pValue);
}

std::optional<TAttributeFilterValue> ParseAttributeFilter(std::string_view pValue) {
  TAttributeFilterValue result;
  // "*" sets every listed attribute but clears fMatchAll, so that value never excludes an item.
  if (pValue == "*") {
    result.fAttributes = kAllListedAttributes;
    result.fMatchAll = false;
    return result;
  }
  // Each letter must add a new bit: "RH" gives 0x3, while "RR" and "IN" (one bit twice) are
  // refused. An empty value passes with no bits and fMatchAll true.
  for (char letter : pValue) {
    std::uint32_t bit = attribute_bit(letter);
    if (bit == 0 || (result.fAttributes & bit) != 0) return std::nullopt;
    result.fAttributes |= bit;
  }
  return result;
}

std::optional<TLocalDateTime> ParseSwitchDate(std::string_view pValue) {
  TLocalDateTime d;
  size_t pos = 0;
  // Fields are limited in digits but not padded, so "2024-3-1" reads like "2024-03-01"; the range
  // check waits until all three are read, and days_in_month makes 2024-02-30 fail while 2024-02-29
  // passes.
  auto year = read_number(pValue, pos, 4);
  if (!year || !expect(pValue, pos, '-')) return std::nullopt;
  auto month = read_number(pValue, pos, 2);
  if (!month || !expect(pValue, pos, '-')) return std::nullopt;
  auto day = read_number(pValue, pos, 2);
  if (!day) return std::nullopt;
  d.fYear = *year;
  d.fMonth = *month;
  d.fDay = *day;
  // File times start in 1601: an earlier year ("24-03-01") is a typing error, not a filter
  // that silently drops every file.
  if (d.fYear < 1601 || d.fMonth < 1 || d.fMonth > 12 || d.fDay < 1 ||
      d.fDay > days_in_month(d.fYear, d.fMonth))
    return std::nullopt;
  // A bare date ends here with its time at 00:00:00.000.
  if (pos == pValue.size()) return d;
  // Exactly one blank must follow the date and further blanks are skipped; hours and minutes are
  // then required, seconds and milliseconds optional, as in "2024-03-01 9:05:07.250".
  if (!expect(pValue, pos, ' ')) return std::nullopt;
  while (pos < pValue.size() && pValue[pos] == ' ') ++pos;
  auto hour = read_number(pValue, pos, 2);
  if (!hour || !expect(pValue, pos, ':')) return std::nullopt;
  auto minute = read_number(pValue, pos, 2);
  if (!minute) return std::nullopt;
  d.fHour = *hour;
  d.fMinute = *minute;
  if (expect(pValue, pos, ':')) {
    auto second = read_number(pValue, pos, 2);
    if (!second) return std::nullopt;
    d.fSecond = *second;
    if (expect(pValue, pos, '.')) {
      auto ms = read_number(pValue, pos, 3);
      if (!ms) return std::nullopt;
      d.fMillisecond = *ms;
    }
  }
  // The whole text must be consumed, so anything after the time is refused.
  if (pos != pValue.size() || d.fHour > 23 || d.fMinute > 59 || d.fSecond > 59) return std::nullopt;
  return d;
}

// Through the system's zone rules, as the date columns are shown, so filters and rows agree.
sysutils::TQorFileTime LocalToFileTime(const TLocalDateTime& pDate, int pAddDays) {
  platform::TCivilTime local;
  local.fYear = pDate.fYear;
  local.fMonth = pDate.fMonth;
  local.fDay = pDate.fDay + pAddDays;
  // pAddDays is added to the day and then carried into the following months and years: 2024-12-31
  // plus one day gives day 32, above 31, so it becomes 2025-01-01.
  for (int days; local.fDay > (days = days_in_month(local.fYear, local.fMonth));) {
    local.fDay -= days;
    if (++local.fMonth > 12) {
      local.fMonth = 1;
      ++local.fYear;
    }
  }
  local.fHour = pDate.fHour;
  local.fMinute = pDate.fMinute;
  local.fSecond = pDate.fSecond;
  std::int64_t seconds = platform::local_to_unix(local);
  // The sum is the offset from the file time epoch; a negative one returns the default file time.
  if (seconds + sysutils::TQorFileTime::kUnixEpochSeconds < 0) return {};
  // Milliseconds become nanoseconds here: 250 ms gives 250000000.
  return sysutils::TQorFileTime::FromUnix(
      seconds, static_cast<std::uint32_t>(pDate.fMillisecond) * 1000000u);
}

std::optional<char> ListSeparatorFromValue(std::string_view pValue) {
  // TAB is tested before emptiness and only its first three letters count, so "tab" and
  // "TABULATOR" both give the tab; "x;" gives 'x'.
  if (pValue.size() >= 3 && sysutils::SameText(pValue.substr(0, 3), "TAB")) return '\t';
  if (pValue.empty()) return std::nullopt;
  return pValue.front();
}

std::vector<std::string> SplitColumnList(std::string_view pValue) {
  std::vector<std::string> parts;
  std::string current;
  bool quoted = false;
  // Each quote toggles quoting and is dropped: a,"b,c",d gives a, b,c and d. An empty value gives
  // one empty part, and a trailing comma an empty last part.
  for (char c : pValue) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      parts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(std::move(current));
  return parts;
}

std::optional<sysutils::TDateFormat> DateFormatFromName(std::string_view pValue) {
  using sysutils::TDateFormat;
  static constexpr struct {
    std::string_view fName;
    TDateFormat fFormat;
  } kNames[] = {
      {"dfDate", TDateFormat::dfDate},
      {"dfDateTimeShort", TDateFormat::dfDateTimeShort},
      {"dfDateTimeLong", TDateFormat::dfDateTimeLong},
      {"dfDateTimeISO", TDateFormat::dfDateTimeISO},
      {"dfDateTimeISOTZD", TDateFormat::dfDateTimeISOTZD},
      {"dfTimeShort", TDateFormat::dfTimeShort},
      {"dfTimeLong", TDateFormat::dfTimeLong},
      {"dfDateISO", TDateFormat::dfDateISO},
  };
  // The user writes the name without its prefix: "DateTimeISO" matches dfDateTimeISO, while
  // "dfDate" becomes "dfdfDate" and matches nothing.
  std::string name = "df";
  name += pValue;
  for (const auto& entry : kNames)
    if (sysutils::SameText(entry.fName, name)) return entry.fFormat;
  return std::nullopt;
}

bool ContainsText(std::string_view pText, std::string_view pPart) {
  if (pPart.size() > pText.size()) return false;
  // Tries each start offset in turn; an empty pPart matches at offset 0.
  for (size_t i = 0; i + pPart.size() <= pText.size(); ++i)
    if (sysutils::SameText(pText.substr(i, pPart.size()), pPart)) return true;
  return false;
}

bool EndsWithText(std::string_view pText, std::string_view pPart) {
  return pText.size() >= pPart.size() &&
         sysutils::SameText(pText.substr(pText.size() - pPart.size()), pPart);
}

}  // namespace qor::app
