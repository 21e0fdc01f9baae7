// libFuzzer target for the pattern lists and the wildcard matcher: the first line is the
// include pattern, the second the exclude pattern, every further line a path tested against
// both. The matcher must never crash, and a few identities must hold for every text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sysutils/exceptions.hpp"
#include "filters/pattern_list.hpp"
#include "filters/wildcard_matcher.hpp"

namespace {

std::vector<std::string_view> split_lines(std::string_view pInput) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t next = pInput.find('\n');
    lines.push_back(pInput.substr(0, next));
    if (next == std::string_view::npos) break;
    pInput.remove_prefix(next + 1);
  }
  return lines;
}

bool has_wildcard(std::string_view pText) {
  return pText.find_first_of("*?;") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize) {
  using qor::filters::TWildcardMatcher;
  const auto lines = split_lines(std::string_view(reinterpret_cast<const char*>(pData), pSize));
  const std::string include(lines[0]);
  const std::string exclude(lines.size() > 1 ? lines[1] : "");

  const TWildcardMatcher single(include, false);
  const TWildcardMatcher multiple(include, true);
  const TWildcardMatcher star("*");
  // A text without wildcards matches itself; "*" matches every text.
  if (!include.empty() && !has_wildcard(include) && !single.Matches(include)) std::abort();
  if (!star.Matches(include)) std::abort();

  try {
    auto list = qor::filters::TPatternList::CreateFor(include, exclude);
    for (std::size_t k = 2; k < lines.size(); ++k) {
      (void)list->Matches(std::string(lines[k]));
      (void)multiple.Matches(lines[k]);
      if (!star.Matches(lines[k])) std::abort();
    }
  } catch (const qor::EInvalidArgumentValue&) {
    // A pattern text the list refuses.
  }
  return 0;
}
