// libFuzzer target for the readers of listing switch values and of path arguments: the input
// is one value as a user could type it. The readers must never crash, and the invariants
// below must hold for every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/filter_predicates.hpp"
#include "app/path.hpp"
#include "app/switch_values.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize) {
  using namespace qor::app;
  const std::string value(reinterpret_cast<const char*>(pData), pSize);

  (void)ParseInt32(value);
  (void)ParseInt64(value);
  if (auto filter = ParseAttributeFilter(value); filter && !filter->fMatchAll) {
    if (filter->fAttributes != kAllListedAttributes) std::abort();
  }
  if (auto date = ParseSwitchDate(value)) {
    if (date->fMonth < 1 || date->fMonth > 12 || date->fDay < 1 || date->fDay > 31) std::abort();
    (void)LocalToFileTime(*date, 1);
  }
  (void)ListSeparatorFromValue(value);
  (void)DateFormatFromName(value);
  std::size_t parts = SplitColumnList(value).size();
  if (parts == 0 || parts > value.size() + 1) std::abort();
  if (Utf16Length(value) > static_cast<std::int64_t>(value.size())) std::abort();

  std::string canonic = TPath::MakeCanonic(value, "/base");
  if (!TPath::IsUrl(value) && (canonic.empty() || canonic[0] != '/')) std::abort();
  // Canonical form is a fixed point.
  if (!TPath::IsUrl(value) && TPath::MakeCanonic(canonic, "/other") != canonic) std::abort();
  return 0;
}
