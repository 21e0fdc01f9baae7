#pragma once
// A wildcard pattern of the include and exclude switches. The text is converted once
// (anchoring with "*", %DATE% and environment variables, fast paths) and then matched per
// item without allocating.
#include <memory>
#include <string>
#include <string_view>

#include "filters/custom_pattern.hpp"
#include "filters/wildcard_matcher.hpp"

namespace qor::filters {

class TWildcardPattern : public TCustomPattern {
 public:
  // The target is guessed from the text (GuessTarget).
  TWildcardPattern(const std::string& pPattern, TPatternType pPatternType);
  TWildcardPattern(const std::string& pPattern, const metadata::TShellColumnId& pPatternTarget,
                   TPatternType pPatternType);
  static std::shared_ptr<TWildcardPattern> Create(const std::string& pPattern,
                                                  TPatternType pPatternType) {
    return std::make_shared<TWildcardPattern>(pPattern, pPatternType);
  }

  TPatternClass PatternClass() const override { return pcWildcard; }
  // The converted pattern.
  std::string GetPattern() const override { return fConvertedPattern; }
  bool MatchesAll() const override;
  void SetPattern(const std::string& pPattern) override;
  bool MatchesString(std::string_view pText) const override;

  enum class TMatcherKind : std::uint8_t { mkWildcard, mkContains, mkStartsWith, mkEndsWith };
  // Which matcher the conversion chose (tests and diagnostics).
  TMatcherKind MatcherKind() const { return fMatcherKind; }
  bool EndsWithNoExtensionPattern() const { return fEndsWithNoExtensionPattern; }

 protected:
  void UpdateMembers() override;

 private:
  bool ApplyMatcher(std::string_view pText) const;
  void CompileMatcher();

  std::string fConvertedPattern;
  TMatcherKind fMatcherKind = TMatcherKind::mkWildcard;
  bool fEndsWithNoExtensionPattern = false;
  std::string fFoldedLiteral;      // fast paths: the converted pattern, case-folded
  TWildcardMatcher fMatcher;       // general matcher over the converted pattern
  TWildcardMatcher fNoExtMatcher;  // "*." patterns: the pattern without its final "."
};

}  // namespace qor::filters
