#pragma once
// The user's regional settings as the program uses them, in the format-string language of
// the date formatting: "yyyy-MM-dd"-style date patterns and "HH:mm tt"-style time patterns.
#include <array>
#include <string>

namespace qor::platform {

struct TLocaleInfo {
  std::string fShortDateFormat;  // locale-style, e.g. "dd.MM.yyyy"; "/" stands for the separator
  std::string fLongDateFormat;
  std::string fShortTimeFormat;  // e.g. "h:mm tt", "HH:mm"
  std::string fLongTimeFormat;   // e.g. "h:mm:ss tt", "HH:mm:ss"
  std::string fDateSeparator;
  std::string fTimeSeparator;
  std::string fDecimalSeparator;
  std::string fListSeparator;
  std::string fTimeAMString;
  std::string fTimePMString;
  std::array<std::string, 12> fShortMonthNames;
  std::array<std::string, 12> fLongMonthNames;
  std::array<std::string, 7> fShortDayNames;  // Sunday first
  std::array<std::string, 7> fLongDayNames;
};

// The settings of the user's locale (the environment's LC_* variables), read once.
const TLocaleInfo& user_locale_info();

// The settings for a named locale ("de_DE.UTF-8"); the C locale's when it is not available.
TLocaleInfo locale_info_for(const std::string& pLocaleName);

// Converts a strftime pattern (D_FMT, T_FMT) into a locale-style pattern: "%d.%m.%Y" gives
// "dd.MM.yyyy", "%I:%M:%S %p" gives "h:mm:ss tt".
std::string strftime_to_locale_pattern(const std::string& pStrftime,
                                       const std::string& pAmPmPattern = "");

}  // namespace qor::platform
