/*
 * Checks TWildcardMatcher and the plain-text helpers beside it. Matching ignores case, including
 * non-ASCII letters, and `?` stands for one UTF-8 character rather than one byte. A mask with
 * semicolons is split into alternatives unless the constructor's second argument turns that off,
 * and a trailing `.*` also matches a name without an extension. Bytes that are not valid UTF-8
 * still count as characters. The literal helpers take a needle already folded by FoldText and test
 * containment, prefix and suffix against unfolded text.
 */
#include "filters/wildcard_matcher.hpp"

#include <gtest/gtest.h>

namespace qor::filters {
namespace {

struct MatchCase {
  const char* mask;
  const char* text;
  bool expected;
};

// Notable rules: blanks around a semicolon belong to the alternative, so "*.log; *.tmp" needs a
// leading space. A trailing empty alternative ("a;") matches nothing, while one between two
// semicolons matches the empty text. A final sigma does not fold to Σ.
TEST(WildcardMatcher, MatchesTable) {
  const MatchCase cases[] = {
      {"*", "", true},
      {"*", "anything/at/all", true},
      {"", "", true},
      {"", "a", false},
      {"abc", "ABC", true},
      {"abc", "abcd", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"?", "\xC3\xA9", true},  // one character, two bytes
      {"??", "\xC3\xA9", false},
      {"*.txt", "notes.TXT", true},
      {"*.txt", "notes.txt.bak", false},
      {"*/System32/*.DLL", "/win/System32/kernel32.dll", true},
      {"*/System32/*.DLL", "/win/kernel32.dll", false},
      {"*a*b*c", "xxaxxbxxcxxc", true},
      {"*a*b*c", "xxaxxcxxb", false},
      {"*.log;*.tmp", "x.tmp", true},
      {"*.log;*.tmp", "x.log", true},
      {"*.log;*.tmp", "x.txt", false},
      {"*.log; *.tmp", "x.tmp", false},  // blanks count
      {"*.log; *.tmp", " x.tmp", true},
      {"a;", "a", true},
      {"a;", "", false},
      {"a;;b", "", true},
      {"a.*", "a", true},  // a trailing ".*" also matches no extension
      {"a.*", "a.b", true},
      {"*.*", "README", true},
      {"*.*.*", "README", false},
      {"*.*.*", "a.txt", true},
      {"/tmp/*.*.*", "/tmp/file.txt", true},
      {"/tmp/*.*.*", "/tmp/README", false},
      {"\xC3\x84RGER*", "\xC3\xA4rger.txt", true},  // Ä / ä
      {"*\xD0\x96*", "x\xD0\xB6y", true},           // Cyrillic Ж / ж
      {"*\xCE\xA3", "\xCF\x83", true},              // Greek Σ / σ
      {"*\xCE\xA3", "\xCF\x82", false},             // final ς stays apart
      {"*", "\xFF\xFE", true},                      // bytes that are no UTF-8
      {"?", "\xFF", true},
      {"\xFF*", "\xFFz", true},
  };
  // A fresh matcher per case, built with the default that splits masks at semicolons.
  for (const auto& c : cases) {
    EXPECT_EQ(TWildcardMatcher(c.mask).Matches(c.text), c.expected)
        << "mask '" << c.mask << "' text '" << c.text << "'";
  }
}

// With multiple masks disabled, the semicolon is an ordinary character, matched without regard to
// case like the rest.
TEST(WildcardMatcher, SemicolonIsLiteralWithoutMultiple) {
  EXPECT_TRUE(TWildcardMatcher("a;b", false).Matches("A;B"));
  EXPECT_FALSE(TWildcardMatcher("a;b", false).Matches("a"));
}

TEST(WildcardMatcher, ManyStarsStayFast) {
  // Backtracking only over the last star: linear passes, no exponential blow-up.
  std::string text(5000, 'a');
  // Eight stars over 5000 'a' characters with a final 'b' that is never found; naive backtracking
  // over every star would make this test time out.
  EXPECT_FALSE(TWildcardMatcher("*a*a*a*a*a*a*a*a*b").Matches(text));
}

struct LiteralCase {
  const char* text;
  const char* needle;
  bool contains, starts, ends;
};

// Expected flags: an empty needle counts as contained in, leading and ending any text; an empty
// text contains no non-empty needle.
TEST(WildcardMatcher, LiteralTests) {
  const LiteralCase cases[] = {
      {"MyTmpFile", "tmp", true, false, false}, {"TMP", "tmp", true, true, true},
      {"a.TMP", ".tmp", true, false, true},     {"a.tmpx", ".tmp", true, false, false},
      {"/data/x", "/data", true, true, false},  {"\xC3\x84pfel", "\xC3\xA4p", true, true, false},
      {"", "x", false, false, false},           {"x", "", true, true, true},
  };
  for (const auto& c : cases) {
    // The needle is folded once here, mirroring how callers are expected to prepare it before the
    // three text tests.
    const std::string folded = FoldText(c.needle);
    EXPECT_EQ(ContainsText(c.text, folded), c.contains) << c.text << " / " << c.needle;
    EXPECT_EQ(StartsWithText(c.text, folded), c.starts) << c.text << " / " << c.needle;
    EXPECT_EQ(EndsWithText(c.text, folded), c.ends) << c.text << " / " << c.needle;
  }
}

TEST(WildcardMatcher, FoldTextKeepsStrayBytes) {
  // ASCII and UTF-8 letters are lowered, while the stray 0xFF byte passes through unchanged
  // instead of being dropped or replaced.
  EXPECT_EQ(FoldText("AbC\xFF\xC3\x89"), "abc\xFF\xC3\xA9");
}

}  // namespace
}  // namespace qor::filters
