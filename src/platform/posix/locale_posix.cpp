#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string_view>

#include "platform/locale.hpp"

namespace qor::platform {
namespace {

// A locale object, freed on scope exit.
class LocaleHandle {
 public:
  LocaleHandle(const char* pName, int pMask) : fLocale(newlocale(pMask, pName, nullptr)) {
    if (fLocale == nullptr) {
      fFellBack = true;
      fLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    }
  }
  ~LocaleHandle() {
    if (fLocale != nullptr) freelocale(fLocale);
  }
  LocaleHandle(const LocaleHandle&) = delete;
  LocaleHandle& operator=(const LocaleHandle&) = delete;
  std::string item(nl_item pItem) const {
    const char* text = nl_langinfo_l(pItem, fLocale);
    return text != nullptr ? text : "";
  }
  // The requested locale is not installed: the C locale answers instead.
  bool fell_back() const { return fFellBack; }

 private:
  locale_t fLocale;
  bool fFellBack = false;
};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The name LC_TIME resolves to in the environment; "" means the C locale.
std::string time_locale_name(const std::string& pRequested) {
  std::string name = pRequested;
  if (name.empty()) {
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
      const char* value = std::getenv(var);
      if (value != nullptr && *value != '\0') {
        name = value;
        break;
      }
    }
  }
  return name;
}

// The categories whose items are read: dates and times, and the decimal separator.
constexpr int kReadMask = LC_TIME_MASK | LC_NUMERIC_MASK;

// The C.UTF-8 locale's dates, times and numbers are the C locale's, and glibc answers "C"
// without reading the locale files (a dozen system calls and most of the start-up's locale work).
bool is_builtin_c(const std::string& pName) {
  return pName.empty() || pName == "C" || pName == "POSIX" || pName == "C.UTF-8" ||
         pName == "C.utf8";
}

struct TUserLocale {
  const char* fName;
  int fMask;
};

// The name and mask to load the user's locale with. All categories are loaded when one of the
// others is named apart from these two: a broken name there fails the whole locale, as it
// always did. Otherwise every category names the same locales, so loading only the two read
// here succeeds and fails alike and skips the character-set tables and the rest, the
// biggest part of the start-up's locale work. When both read categories name the C locale, a
// failure elsewhere would fall back to it too: "C" is loaded at once.
TUserLocale user_locale() {
  if (const char* all = std::getenv("LC_ALL"); all != nullptr && *all != '\0')
    return {is_builtin_c(all) ? "C" : "", kReadMask};
  static constexpr const char* kOthers[] = {
      "LC_CTYPE", "LC_COLLATE", "LC_MONETARY",  "LC_MESSAGES",    "LC_PAPER",
      "LC_NAME",  "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};
  const char* lang = std::getenv("LANG");
  const std::string base = lang != nullptr ? lang : "";
  auto effective = [&](const char* pVar) {
    const char* value = std::getenv(pVar);
    return value != nullptr && *value != '\0' ? std::string(value) : base;
  };
  const std::string time_name = effective("LC_TIME");
  const std::string numeric_name = effective("LC_NUMERIC");
  if (is_builtin_c(time_name) && is_builtin_c(numeric_name)) return {"C", kReadMask};
  for (const char* var : kOthers) {
    const std::string name = effective(var);
    if (name != time_name && name != numeric_name) return {"", LC_ALL_MASK};
  }
  return {"", kReadMask};
}

bool is_c_locale(const std::string& pName) {
  return pName.empty() || pName == "C" || pName == "POSIX" || pName.rfind("C.", 0) == 0;
}

// The first character of a pattern that is neither a letter nor quoted text.
std::string first_separator(const std::string& pPattern, const char* pDefault) {
  bool quoted = false;
  for (char c : pPattern) {
    if (c == '"') quoted = !quoted;
    if (quoted || c == '"' || is_ascii_letter(c) || c == ' ') continue;
    return std::string(1, c);
  }
  return pDefault;
}

// "h:mm:ss tt" -> "h:mm tt": the seconds and the separator before them go.
std::string without_seconds(const std::string& pPattern) {
  std::string::size_type pos = pPattern.find('s');
  if (pos == std::string::npos) return pPattern;
  std::string::size_type end = pos;
  while (end < pPattern.size() && pPattern[end] == 's') ++end;
  std::string::size_type begin = pos;
  while (begin > 0 && !is_ascii_letter(pPattern[begin - 1])) --begin;
  return pPattern.substr(0, begin) + pPattern.substr(end);
}

TLocaleInfo read_locale(const std::string& pName) {
  std::string name = time_locale_name(pName);
  const TUserLocale user = pName.empty() ? user_locale() : TUserLocale{pName.c_str(), LC_ALL_MASK};
  LocaleHandle locale(user.fName, user.fMask);
  TLocaleInfo info;
  std::string ampm = strftime_to_locale_pattern(locale.item(T_FMT_AMPM));
  info.fLongTimeFormat = strftime_to_locale_pattern(locale.item(T_FMT), ampm);
  if (info.fLongTimeFormat.empty()) info.fLongTimeFormat = "HH:mm:ss";
  info.fShortTimeFormat = without_seconds(info.fLongTimeFormat);
  if (is_c_locale(name) || locale.fell_back()) {
    info.fShortDateFormat = "yyyy-mm-dd";
  } else {
    info.fShortDateFormat = strftime_to_locale_pattern(locale.item(D_FMT), ampm);
    if (info.fShortDateFormat.empty()) info.fShortDateFormat = "yyyy-mm-dd";
  }
  info.fLongDateFormat = info.fShortDateFormat;
  info.fDateSeparator = first_separator(info.fShortDateFormat, "/");
  info.fTimeSeparator = first_separator(info.fLongTimeFormat, ":");
  info.fDecimalSeparator = locale.item(RADIXCHAR);
  if (info.fDecimalSeparator.empty()) info.fDecimalSeparator = ".";
  info.fListSeparator = info.fDecimalSeparator == "," ? ";" : ",";
  info.fTimeAMString = locale.item(AM_STR);
  info.fTimePMString = locale.item(PM_STR);
  static constexpr nl_item kMonths[] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                        MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  static constexpr nl_item kAbMonths[] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                          ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  static constexpr nl_item kDays[] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  static constexpr nl_item kAbDays[] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4,
                                        ABDAY_5, ABDAY_6, ABDAY_7};
  for (int i = 0; i < 12; ++i) {
    info.fLongMonthNames[i] = locale.item(kMonths[i]);
    info.fShortMonthNames[i] = locale.item(kAbMonths[i]);
  }
  for (int i = 0; i < 7; ++i) {
    info.fLongDayNames[i] = locale.item(kDays[i]);
    info.fShortDayNames[i] = locale.item(kAbDays[i]);
  }
  return info;
}

}  // namespace

std::string strftime_to_locale_pattern(const std::string& pStrftime,
                                       const std::string& pAmPmPattern) {
  std::string out;
  bool in_quote = false;
  auto literal = [&](char c) {
    // Letters would read as format specifiers: quote them.
    if (is_ascii_letter(c)) {
      if (!in_quote) out += '"';
      in_quote = true;
      out += c;
      return;
    }
    if (in_quote) out += '"';
    in_quote = false;
    out += c;
  };
  auto field = [&](std::string_view pText) {
    if (in_quote) out += '"';
    in_quote = false;
    out += pText;
  };
  for (std::size_t i = 0; i < pStrftime.size(); ++i) {
    char c = pStrftime[i];
    if (c != '%' || i + 1 >= pStrftime.size()) {
      literal(c);
      continue;
    }
    char conversion = pStrftime[++i];
    // Skip the E and O modifiers and glibc's padding flags.
    while ((conversion == 'E' || conversion == 'O' || conversion == '-' || conversion == '_' ||
            conversion == '0' || conversion == '^' || conversion == '#') &&
           i + 1 < pStrftime.size())
      conversion = pStrftime[++i];
    switch (conversion) {
      case 'd':
        field("dd");
        break;
      case 'e':
        field("d");
        break;
      case 'm':
        field("MM");
        break;
      case 'Y':
        field("yyyy");
        break;
      case 'y':
        field("yy");
        break;
      case 'C':
        field("yy");
        break;
      case 'H':
        field("HH");
        break;
      case 'k':
        field("H");
        break;
      case 'I':
      case 'l':
        field("h");
        break;
      case 'M':
        field("mm");
        break;
      case 'S':
        field("ss");
        break;
      case 'p':
      case 'P':
        field("tt");
        break;
      case 'b':
      case 'h':
        field("MMM");
        break;
      case 'B':
        field("MMMM");
        break;
      case 'a':
        field("ddd");
        break;
      case 'A':
        field("dddd");
        break;
      case 'T':
        field("HH:mm:ss");
        break;
      case 'R':
        field("HH:mm");
        break;
      case 'D':
        field("MM/dd/yy");
        break;
      case 'F':
        field("yyyy-MM-dd");
        break;
      case 'r':
        field(pAmPmPattern.empty() ? "h:mm:ss tt" : pAmPmPattern);
        break;
      case 'n':
      case 't':
        literal(' ');
        break;
      case '%':
        literal('%');
        break;
      default:
        break;  // zone names and other fields have no counterpart
    }
  }
  if (in_quote) out += '"';
  // Blanks left by dropped fields.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

const TLocaleInfo& user_locale_info() {
  static const TLocaleInfo info = read_locale("");
  return info;
}

TLocaleInfo locale_info_for(const std::string& pLocaleName) {
  return read_locale(pLocaleName.empty() ? "C" : pLocaleName);
}

}  // namespace qor::platform
