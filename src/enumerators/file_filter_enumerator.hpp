#pragma once
// Shows only the items of one level that match a pattern list: the wildcard part of a root
// path such as "/data/*.txt". The contents of a matching folder are not filtered.
#include <memory>
#include <string>
#include <vector>

#include "enumerators/base_filter_enumerator.hpp"
#include "filters/pattern_list.hpp"

namespace qor::enumerators {

class TFileFilterEnumerator : public TBaseFilterEnumerator {
 public:
  TFileFilterEnumerator(IHierarchicalEnumeratorPtr pHierarchicalEnumerator,
                        filters::TPatternListPtr pPatterns);
  // pInnerParts: the components of the wildcard part below this level ("sub", "*.txt" of
  // "d*r/sub/*.txt"). With any, only matching folders pass and their children are filtered
  // by the next component.
  TFileFilterEnumerator(IHierarchicalEnumeratorPtr pHierarchicalEnumerator,
                        filters::TPatternListPtr pPatterns, std::vector<std::string> pInnerParts);

  // The filter for the wildcard part of a root path, one level per path component.
  static std::shared_ptr<TFileFilterEnumerator> CreateForWildcardPart(
      IHierarchicalEnumeratorPtr pHierarchicalEnumerator, const std::string& pWildcardPart);
  // Plugs CreateForWildcardPart into the enumerator factory.
  static void Register();

  bool Accept() override;
  std::shared_ptr<IHierarchicalEnumerator> GetChildHierarchicalEnumerator() override;
  IHierarchicalEnumeratorPtr Create(IHierarchicalEnumeratorPtr pNestedEnumerator) override;

 private:
  filters::TPatternListPtr fPatterns;
  std::vector<std::string> fInnerParts;
};

}  // namespace qor::enumerators
