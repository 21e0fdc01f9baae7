#pragma once
// A compiled file-name wildcard matcher: "*" any run of characters (path delimiters
// included), "?" one character, letter case ignored (ASCII and the common European
// alphabets of UTF-8). A mask list separated by ";" matches when any mask does; blanks
// around masks count. As the platform matcher does, a mask ending in ".*" also matches
// the text without that extension ("a.*" matches "a"; "*.*" matches everything).
// Compiled once; Matches allocates nothing and runs in O(text x mask) at worst.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor::filters {

class TWildcardMatcher {
 public:
  TWildcardMatcher() = default;
  // pMultiple: ";" separates masks; otherwise ";" is an ordinary character.
  explicit TWildcardMatcher(std::string_view pMask, bool pMultiple = true);

  bool Matches(std::string_view pText) const;
  bool Empty() const { return fMasks.empty(); }

  // Case folding used by every case-insensitive comparison of this folder.
  static char32_t FoldCase(char32_t pCodePoint);
  // Decodes one code point at pPos and advances; an invalid byte yields 0xDC00 + byte.
  static char32_t NextCodePoint(std::string_view pText, std::size_t& pPos);

 private:
  struct TMask {
    std::u32string fFolded;  // '*' and '?' stored as kStar / kAny
    bool fOptionalExtension = false;
  };
  static bool MatchMask(std::u32string_view pMask, std::string_view pText);
  std::vector<TMask> fMasks;
};

// Case-insensitive literal tests behind the fast paths of the wildcard patterns.
bool ContainsText(std::string_view pText, std::string_view pFoldedNeedle);
bool StartsWithText(std::string_view pText, std::string_view pFoldedNeedle);
bool EndsWithText(std::string_view pText, std::string_view pFoldedNeedle);
// The text with every letter case-folded (UTF-8 in, UTF-8 out).
std::string FoldText(std::string_view pText);

}  // namespace qor::filters
