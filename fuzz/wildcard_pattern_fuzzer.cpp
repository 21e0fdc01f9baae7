// libFuzzer target for the wildcard patterns: the first line is the pattern text (name or
// path target by its delimiters), the rest the texts matched against it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sysutils/exceptions.hpp"
#include "filters/wildcard_pattern.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize) {
  std::string_view input(reinterpret_cast<const char*>(pData), pSize);
  const std::size_t newline = input.find('\n');
  const std::string text(input.substr(0, newline));
  std::string_view rest = newline == std::string_view::npos ? "" : input.substr(newline + 1);
  try {
    qor::filters::TWildcardPattern pattern(text, qor::filters::ptyExclude);
    (void)pattern.MatchesString(rest);
    while (!rest.empty()) {
      const std::size_t next = rest.find('\n');
      (void)pattern.Matches(rest.substr(0, next), true);
      if (next == std::string_view::npos) break;
      rest.remove_prefix(next + 1);
    }
  } catch (const qor::EInvalidArgumentValue&) {
    // Empty pattern texts are refused by design.
  }
  return 0;
}
