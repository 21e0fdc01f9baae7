/*
 * Builds an include and an exclude wildcard pattern from texts and tests items or bare paths
 * against both, the include first.
 */
#include "filters/pattern_list.hpp"

#include "filters/wildcard_pattern.hpp"

namespace qor::filters {

TPatternListPtr TPatternList::CreateFor(const std::string& pIncludePattern,
                                        const std::string& pExcludePattern) {
  IPatternPtr include, exclude;
  // An empty text leaves the pointer null, and a null pattern is skipped by both Matches
  // overloads.
  if (!pIncludePattern.empty())
    include = std::make_shared<TWildcardPattern>(pIncludePattern, ptyInclude);
  if (!pExcludePattern.empty())
    exclude = std::make_shared<TWildcardPattern>(pExcludePattern, ptyExclude);
  return std::make_shared<TPatternList>(std::move(include), std::move(exclude));
}

TPatternList::TPatternList(IPatternPtr pInclude, IPatternPtr pExclude)
    : fInclude(std::move(pInclude)), fExclude(std::move(pExclude)) {}

bool TPatternList::Matches(const IPatternSubject& pItem, bool /*pTraversingFullHierarchy*/) const {
  if (fInclude && !fInclude->Matches(pItem, false)) return false;
  // The pattern type is not applied inside the pattern (false is passed); the exclude result is
  // negated here instead.
  return !(fExclude && fExclude->Matches(pItem, false));
}

bool TPatternList::Matches(const std::string& pPath) const {
  if (fInclude && !fInclude->Matches(pPath, false)) return false;
  return !(fExclude && fExclude->Matches(pPath, false));
}

}  // namespace qor::filters
