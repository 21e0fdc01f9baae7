#pragma once
// The process-wide format settings: taken from the user's locale at first use; the
// SHORTDATEFORMAT and LISTSEPARATOR switches change them. Read by the date formatting and
// the listing writer.
#include <array>
#include <memory>
#include <string>

namespace qor::sysutils {

struct TFormatSettings {
  std::string fDateSeparator;
  std::string fTimeSeparator;
  std::string fShortDateFormat;  // format-string language; "/" is the date separator
  std::string fLongDateFormat;
  std::string fShortTimeFormat;
  std::string fLongTimeFormat;
  std::string fDecimalSeparator;
  std::string fTimeAMString;
  std::string fTimePMString;
  std::array<std::string, 12> fShortMonthNames;
  std::array<std::string, 12> fLongMonthNames;
  std::array<std::string, 7> fShortDayNames;  // Sunday first
  std::array<std::string, 7> fLongDayNames;

  // The settings of the user's locale.
  static TFormatSettings FromUserLocale();
  // The settings of a named locale ("de_DE.UTF-8"); the C locale's when not available.
  static TFormatSettings FromLocale(const std::string& pLocaleName);
};

// A copy of the process-wide settings (thread-safe).
TFormatSettings GetFormatSettings();
// The current settings without a copy; a later change does not alter them.
std::shared_ptr<const TFormatSettings> CurrentFormatSettings();
// Replaces all process-wide settings (tests, locale switches).
void SetFormatSettings(const TFormatSettings& pSettings);
// What SHORTDATEFORMAT changes.
void SetShortDateFormat(const std::string& pShortDateFormat);
void SetDateSeparator(const std::string& pDateSeparator);

// The list separator: the user's regional one at start (";" where the decimal separator is
// ",", else ","); LISTSEPARATOR and SQLiteTarget set it.
std::string GetListSeparator();
void SetListSeparator(const std::string& pListSeparator);

}  // namespace qor::sysutils
