// The user's regional settings (GetLocaleInfoEx, with the user's own overrides).
#include "platform/locale.hpp"
#include "platform/win32/wide_text.hpp"

namespace qor::platform {
namespace {

// GetLocaleInfoEx counts the terminating null in n, so n is 0 on failure and 1 for an empty value,
// and both give pDefault. A value longer than the 128-character buffer also fails and falls back.
std::string item(const wchar_t* pLocale, LCTYPE pType, const char* pDefault) {
  wchar_t buffer[128];
  int n = GetLocaleInfoEx(pLocale, pType, buffer, 128);
  if (n <= 1) return pDefault;
  return win32::to_utf8(std::wstring_view(buffer, static_cast<std::size_t>(n - 1)));
}

// Windows writes the month of a date pattern as "M"; the program's patterns use "m" (and
// read "mm" after an hour as minutes).
std::string date_pattern(std::string pPattern) {
  // Single quotes toggle a literal section, so quoted text keeps its letters; afterwards every
  // quote becomes a double quote. Example: d 'de' MMMM becomes d "de" mmmm.
  bool quoted = false;
  for (char& c : pPattern) {
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == 'M') c = 'm';
  }
  for (char& c : pPattern)
    if (c == '\'') c = '"';
  return pPattern;
}

// Time patterns keep their letters; only the literal quotes become double quotes, as in
// date_pattern.
std::string time_pattern(std::string pPattern) {
  for (char& c : pPattern)
    if (c == '\'') c = '"';
  return pPattern;
}

TLocaleInfo read_locale(const wchar_t* pLocale) {
  TLocaleInfo info;
  info.fShortDateFormat = date_pattern(item(pLocale, LOCALE_SSHORTDATE, "yyyy-MM-dd"));
  info.fLongDateFormat = date_pattern(item(pLocale, LOCALE_SLONGDATE, "yyyy-MM-dd"));
  info.fLongTimeFormat = time_pattern(item(pLocale, LOCALE_STIMEFORMAT, "HH:mm:ss"));
  info.fShortTimeFormat = time_pattern(item(pLocale, LOCALE_SSHORTTIME, "HH:mm"));
  info.fDateSeparator = item(pLocale, LOCALE_SDATE, "/");
  info.fTimeSeparator = item(pLocale, LOCALE_STIME, ":");
  info.fDecimalSeparator = item(pLocale, LOCALE_SDECIMAL, ".");
  info.fListSeparator = item(pLocale, LOCALE_SLIST, ",");
  info.fTimeAMString = item(pLocale, LOCALE_S1159, "AM");
  info.fTimePMString = item(pLocale, LOCALE_S2359, "PM");
  for (int i = 0; i < 12; ++i) {
    info.fLongMonthNames[i] = item(pLocale, LOCALE_SMONTHNAME1 + i, "");
    info.fShortMonthNames[i] = item(pLocale, LOCALE_SABBREVMONTHNAME1 + i, "");
  }
  // Windows counts the days from Monday; the table starts on Sunday.
  for (int i = 0; i < 7; ++i) {
    // Example: i = 0 (Sunday) reads LOCALE_SDAYNAME1 + 6, the Windows Sunday; i = 1 reads
    // LOCALE_SDAYNAME1, Monday.
    int windows_day = (i + 6) % 7;
    info.fLongDayNames[i] = item(pLocale, LOCALE_SDAYNAME1 + windows_day, "");
    info.fShortDayNames[i] = item(pLocale, LOCALE_SABBREVDAYNAME1 + windows_day, "");
  }
  return info;
}

}  // namespace

const TLocaleInfo& user_locale_info() {
  // Read once on first use; changes to the user's settings later in the run are not seen.
  static const TLocaleInfo info = read_locale(LOCALE_NAME_USER_DEFAULT);
  return info;
}

// A POSIX-style name becomes a Windows one: en_US.UTF-8 turns into en-US. An empty or unknown name
// gives the invariant locale.
TLocaleInfo locale_info_for(const std::string& pLocaleName) {
  if (pLocaleName.empty()) return read_locale(LOCALE_NAME_INVARIANT);
  std::wstring name = win32::to_wide(pLocaleName);
  for (auto& c : name)
    if (c == L'_') c = L'-';
  if (auto dot = name.find(L'.'); dot != std::wstring::npos) name.resize(dot);
  if (!IsValidLocaleName(name.c_str())) return read_locale(LOCALE_NAME_INVARIANT);
  return read_locale(name.c_str());
}

}  // namespace qor::platform
