#include "sysutils/format_settings.hpp"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/locale.hpp"

namespace qor::sysutils {
namespace {

std::string replace_all(std::string pText, const std::string& pFrom, const std::string& pTo) {
  if (pFrom.empty()) return pText;
  for (std::size_t pos = pText.find(pFrom); pos != std::string::npos;
       pos = pText.find(pFrom, pos + pTo.size()))
    pText.replace(pos, pFrom.size(), pTo);
  return pText;
}

TFormatSettings from_info(const platform::TLocaleInfo& pInfo) {
  TFormatSettings s;
  s.fDateSeparator = pInfo.fDateSeparator;
  s.fTimeSeparator = pInfo.fTimeSeparator;
  // The settings keep "/" where the date separator goes, ":" for the time separator.
  s.fShortDateFormat = replace_all(pInfo.fShortDateFormat, pInfo.fDateSeparator, "/");
  s.fLongDateFormat = replace_all(pInfo.fLongDateFormat, pInfo.fDateSeparator, "/");
  s.fShortTimeFormat = replace_all(pInfo.fShortTimeFormat, "tt", "AMPM");
  s.fLongTimeFormat = replace_all(pInfo.fLongTimeFormat, "tt", "AMPM");
  s.fDecimalSeparator = pInfo.fDecimalSeparator;
  s.fTimeAMString = pInfo.fTimeAMString;
  s.fTimePMString = pInfo.fTimePMString;
  s.fShortMonthNames = pInfo.fShortMonthNames;
  s.fLongMonthNames = pInfo.fLongMonthNames;
  s.fShortDayNames = pInfo.fShortDayNames;
  s.fLongDayNames = pInfo.fLongDayNames;
  return s;
}

struct ProcessSettings {
  std::mutex lock;
  std::shared_ptr<const TFormatSettings> settings;
  std::string list_separator;
  bool list_separator_set = false;
};

ProcessSettings& process() {
  static ProcessSettings p;
  return p;
}

std::shared_ptr<const TFormatSettings> current_locked(ProcessSettings& p) {
  if (!p.settings)
    p.settings = std::make_shared<const TFormatSettings>(TFormatSettings::FromUserLocale());
  return p.settings;
}

}  // namespace

namespace detail {
// Bumped by every change so that caches derived from the settings are recomputed.
std::atomic<unsigned> g_format_settings_generation{0};
}  // namespace detail

TFormatSettings TFormatSettings::FromUserLocale() {
  return from_info(platform::user_locale_info());
}

TFormatSettings TFormatSettings::FromLocale(const std::string& pLocaleName) {
  return from_info(platform::locale_info_for(pLocaleName));
}

TFormatSettings GetFormatSettings() {
  auto& p = process();
  std::lock_guard<std::mutex> guard(p.lock);
  return *current_locked(p);
}

std::shared_ptr<const TFormatSettings> CurrentFormatSettings() {
  auto& p = process();
  std::lock_guard<std::mutex> guard(p.lock);
  return current_locked(p);
}

void SetFormatSettings(const TFormatSettings& pSettings) {
  auto& p = process();
  std::lock_guard<std::mutex> guard(p.lock);
  p.settings = std::make_shared<const TFormatSettings>(pSettings);
  ++detail::g_format_settings_generation;
}

void SetShortDateFormat(const std::string& pShortDateFormat) {
  auto& p = process();
  std::lock_guard<std::mutex> guard(p.lock);
  auto next = std::make_shared<TFormatSettings>(*current_locked(p));
  next->fShortDateFormat = pShortDateFormat;
  p.settings = std::move(next);
  ++detail::g_format_settings_generation;
}

void SetDateSeparator(const std::string& pDateSeparator) {
  auto& p = process();
  std::lock_guard<std::mutex> guard(p.lock);
  auto next = std::make_shared<TFormatSettings>(*current_locked(p));
  next->fDateSeparator = pDateSeparator;
  p.settings = std::move(next);
  ++detail::g_format_settings_generation;
}

std::string GetListSeparator() {
  auto& p = process();
  std::lock_guard<std::mutex> guard(p.lock);
  if (!p.list_separator_set) return platform::user_locale_info().fListSeparator;
  return p.list_separator;
}

void SetListSeparator(const std::string& pListSeparator) {
  auto& p = process();
  std::lock_guard<std::mutex> guard(p.lock);
  p.list_separator = pListSeparator;
  p.list_separator_set = true;
}

}  // namespace qor::sysutils
