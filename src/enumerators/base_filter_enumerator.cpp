/*
 * Next skips nested items until Accept takes one. Children come straight from the nested
 * enumerator, so deeper levels stay unfiltered.
 */
#include "enumerators/base_filter_enumerator.hpp"

namespace qor::enumerators {

bool TBaseFilterEnumerator::Next() {
  while (fNestedEnumerator->Next())
    if (Accept()) return true;
  return false;
}

std::shared_ptr<IHierarchicalEnumerator> TBaseFilterEnumerator::GetChildHierarchicalEnumerator() {
  return fNestedEnumerator->GetChildHierarchicalEnumerator();
}

}  // namespace qor::enumerators
