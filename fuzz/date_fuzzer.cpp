// libFuzzer target for the date texts a user types: the first line is a MINDATE or MAXDATE
// value, the second a SHORTDATEFORMAT pattern, and the next eight bytes (little-endian)
// a file time printed with that pattern in every named format.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/switch_values.hpp"
#include "sysutils/exceptions.hpp"
#include "sysutils/date_utils.hpp"
#include "sysutils/format_settings.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "Europe/Berlin", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize) {
  using namespace qor::sysutils;
  std::string_view input(reinterpret_cast<const char*>(pData), pSize);
  const std::size_t first = input.find('\n');
  const std::string_view date_text = input.substr(0, first);
  input.remove_prefix(first == std::string_view::npos ? input.size() : first + 1);
  const std::size_t second = input.find('\n');
  const std::string_view format_text = input.substr(0, second);
  input.remove_prefix(second == std::string_view::npos ? input.size() : second + 1);
  std::uint64_t raw = 0;
  std::memcpy(&raw, input.data(), std::min<std::size_t>(sizeof raw, input.size()));

  if (auto date = qor::app::ParseSwitchDate(date_text)) {
    if (date->fMonth < 1 || date->fMonth > 12 || date->fDay < 1 || date->fDay > 31) std::abort();
    const TQorFileTime from = qor::app::LocalToFileTime(*date);
    const TQorFileTime to = qor::app::LocalToFileTime(*date, 1);
    // The day after never comes before the day itself.
    if (!from.IsEmpty() && to < from) std::abort();
  }

  const TFormatSettings saved = GetFormatSettings();
  SetShortDateFormat(TDateUtils::IsoFormatToFormatString(std::string(format_text)));
  const TQorFileTime file_time{raw};
  for (int k = 0; k <= static_cast<int>(TDateFormat::dfDateISO); ++k) {
    try {
      (void)FileTimeToString(file_time, static_cast<TDateFormat>(k));
    } catch (const qor::EConvertError&) {
      // Debug mode only; never here.
      std::abort();
    }
  }
  (void)TDateUtils::DateTimeToString(FileTimeToLocalDateTime(file_time), true);
  SetFormatSettings(saved);
  return 0;
}
