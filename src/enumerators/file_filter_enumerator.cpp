/*
 * Filters one level of a nested enumerator by a pattern list. When the wildcard part has several
 * components, each child enumerator gets a new filter, so every level is matched by its own
 * component. CreateForWildcardPart splits the part on the path delimiter. Accept tests the nested
 * enumerator's current item, and GetChildHierarchicalEnumerator wraps the child with the next
 * component. Create builds the same filter, with the same remaining components, around another
 * nested enumerator. Register hands CreateForWildcardPart to the factory, which then uses it for
 * wildcard paths.
 */
#include "enumerators/file_filter_enumerator.hpp"

#include "sysutils/exceptions.hpp"
#include "enumerators/hierarchical_enumerator_factory.hpp"
#include "filters/pattern.hpp"
#include "platform/files.hpp"

namespace qor::enumerators {

namespace {

// A component without wildcards names one folder exactly; the quotes keep the pattern from
// being taken as a fragment ("sub" would also match "subway").
filters::TPatternListPtr patterns_for(const std::string& pComponent) {
  // For example "sub" becomes the pattern "\"sub\"", while "d*r" is used as written.
  if (pComponent.find_first_of("*?") == std::string::npos)
    return filters::TPatternList::CreateFor("\"" + pComponent + "\"");
  return filters::TPatternList::CreateFor(pComponent);
}

}  // namespace

TFileFilterEnumerator::TFileFilterEnumerator(IHierarchicalEnumeratorPtr pHierarchicalEnumerator,
                                             filters::TPatternListPtr pPatterns)
    : TFileFilterEnumerator(std::move(pHierarchicalEnumerator), std::move(pPatterns), {}) {}

TFileFilterEnumerator::TFileFilterEnumerator(IHierarchicalEnumeratorPtr pHierarchicalEnumerator,
                                             filters::TPatternListPtr pPatterns,
                                             std::vector<std::string> pInnerParts)
    : TBaseFilterEnumerator(std::move(pHierarchicalEnumerator)),
      fPatterns(std::move(pPatterns)),
      fInnerParts(std::move(pInnerParts)) {
  // A null list is rejected here, so Accept can dereference fPatterns without a check.
  if (!fPatterns) throw EInvalidArgumentValue("pPatterns", "nil");
}

std::shared_ptr<TFileFilterEnumerator> TFileFilterEnumerator::CreateForWildcardPart(
    IHierarchicalEnumeratorPtr pHierarchicalEnumerator, const std::string& pWildcardPart) {
  // Empty components are dropped, so "d*r//sub/" gives just "d*r" and "sub".
  std::vector<std::string> components;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = pWildcardPart.find(platform::kPathDelimiter, start);
    std::string component = pWildcardPart.substr(start, end - start);
    if (!component.empty()) components.push_back(std::move(component));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // With one component the raw part, delimiters included, is the pattern list, and no inner parts
  // are kept, so only this level is filtered.
  if (components.size() <= 1)
    return std::make_shared<TFileFilterEnumerator>(std::move(pHierarchicalEnumerator),
                                                   filters::TPatternList::CreateFor(pWildcardPart));
  std::vector<std::string> inner(components.begin() + 1, components.end());
  return std::make_shared<TFileFilterEnumerator>(
      std::move(pHierarchicalEnumerator), patterns_for(components.front()), std::move(inner));
}

void TFileFilterEnumerator::Register() {
  THierarchicalEnumeratorFactory::SetWildcardFilterFactory(
      [](IHierarchicalEnumeratorPtr pEnumerator,
         const std::string& pWildcardPart) -> IHierarchicalEnumeratorPtr {
        return CreateForWildcardPart(std::move(pEnumerator), pWildcardPart);
      });
}

bool TFileFilterEnumerator::Accept() {
  auto& item = *fNestedEnumerator;
  // Above the last component only folders lead on.
  if (!fInnerParts.empty() && !item.IsFolder()) return false;
  return fPatterns->Matches(filters::TPatternSubjectOf<IHierarchicalEnumerator>(item), false);
}

std::shared_ptr<IHierarchicalEnumerator> TFileFilterEnumerator::GetChildHierarchicalEnumerator() {
  // A null child, or a filter on the last component, returns the child unwrapped, so everything
  // below the last component is listed unfiltered.
  auto child = TBaseFilterEnumerator::GetChildHierarchicalEnumerator();
  if (!child || fInnerParts.empty()) return child;
  // Each level consumes one inner part: "sub" goes quoted through patterns_for and "*.txt" is left
  // for the level below it.
  std::vector<std::string> rest(fInnerParts.begin() + 1, fInnerParts.end());
  return std::make_shared<TFileFilterEnumerator>(
      std::move(child), patterns_for(fInnerParts.front()), std::move(rest));
}

IHierarchicalEnumeratorPtr TFileFilterEnumerator::Create(
    IHierarchicalEnumeratorPtr pNestedEnumerator) {
  // Shares the pattern list and copies the remaining components, so the new filter sits at the
  // same depth of the chain.
  return std::make_shared<TFileFilterEnumerator>(std::move(pNestedEnumerator), fPatterns,
                                                 fInnerParts);
}

}  // namespace qor::enumerators
