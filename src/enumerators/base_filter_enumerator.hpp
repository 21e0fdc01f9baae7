#pragma once
// Hides the items of one level that Accept turns down; the levels below are not filtered.
#include <memory>

#include "enumerators/base_nested_hierarchical_enumerator.hpp"

namespace qor::enumerators {

class TBaseFilterEnumerator : public TBaseNestedHierarchicalEnumerator {
 public:
  using TBaseNestedHierarchicalEnumerator::TBaseNestedHierarchicalEnumerator;

  // The nested enumerator's next item that Accept takes; false at the end of the level.
  bool Next() override;
  // The nested enumerator's child, not wrapped.
  std::shared_ptr<IHierarchicalEnumerator> GetChildHierarchicalEnumerator() override;

  // The test of the nested enumerator's current item.
  virtual bool Accept() = 0;
};

}  // namespace qor::enumerators
