#pragma once
// Pure readers for the values of the listing switches. Each answers nullopt for a value the
// switch must refuse; the switch handler turns that into its message and exit code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sysutils/date_utils.hpp"
#include "sysutils/file_time.hpp"

namespace qor::app {

// Optional sign and decimal digits only, in range.
std::optional<std::int32_t> ParseInt32(std::string_view pValue);
std::optional<std::int64_t> ParseInt64(std::string_view pValue);

// Every attribute a "*" stands for (R, H, S, D, A, T, Q, L, C, O, E, Z).
inline constexpr std::uint32_t kAllListedAttributes = 0xDF37;
inline constexpr std::uint32_t kDirectoryAttribute = 0x10;

struct TAttributeFilterValue {
  std::uint32_t fAttributes = 0;
  bool fMatchAll = true;  // false for "*": the filter never excludes
};
// Attribute letters (case-insensitive) to bits; nullopt on an unknown or repeated letter.
std::optional<TAttributeFilterValue> ParseAttributeFilter(std::string_view pValue);

// A local date, year-month-day with "-", optionally followed by a blank and h:mm[:ss[.zzz]].
struct TLocalDateTime {
  int fYear = 0, fMonth = 0, fDay = 0, fHour = 0, fMinute = 0, fSecond = 0, fMillisecond = 0;
};
std::optional<TLocalDateTime> ParseSwitchDate(std::string_view pValue);
// The local date-time as a UTC file time (local zone from TZ); pAddDays moves by calendar
// days first, so a day across a clock change still ends at local midnight. Dates before
// 1601 give 0 ("no date", the earliest).
sysutils::TQorFileTime LocalToFileTime(const TLocalDateTime& pDate, int pAddDays = 0);

// LISTSEPARATOR: a value starting with "TAB" (any case) is the tab, else its first
// character; nullopt for an empty value (no character to take).
std::optional<char> ListSeparatorFromValue(std::string_view pValue);

// Splits a column list at commas; a double quote groups text containing commas (the quotes
// themselves are dropped). Parts are not trimmed.
std::vector<std::string> SplitColumnList(std::string_view pValue);

// DATEFORMAT: "df" + pValue among the names of TDateFormat, ignoring case.
std::optional<sysutils::TDateFormat> DateFormatFromName(std::string_view pValue);

// Case-insensitive substring test (ASCII), used for ".zip" in arguments.
bool ContainsText(std::string_view pText, std::string_view pPart);
bool EndsWithText(std::string_view pText, std::string_view pPart);

}  // namespace qor::app
