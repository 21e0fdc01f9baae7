/*
 * Each factory wraps its filter value in a lambda that captures it by copy and passes it to
 * MakePredicate. Every test answers true for an item to leave out. Size, path length and minimum
 * date exclude strictly smaller values, while the maximum date excludes the end date itself and
 * anything later.
 */
#include "app/filter_predicates.hpp"

#include "columns/view_type.hpp"
#include "sysutils/utf8.hpp"

namespace qor::app {

using enumerators::IHierarchicalEnumerator;

listing::TEnumeratorPredicate MakeAttributePredicate(listing::TAttributeFilter pFilter) {
  return listing::MakePredicate([pFilter](IHierarchicalEnumerator& pItem) {
    // Without MatchAll nothing is excluded. With it, any requested bit the item lacks excludes the
    // item; for example, Attributes R|H against an item with only R gives R != R|H, so the item is
    // dropped.
    if (!pFilter.MatchAll) return false;
    return (pItem.GetAttributes() & pFilter.Attributes) != pFilter.Attributes;
  });
}

listing::TEnumeratorPredicate MakeMinSizePredicate(std::int64_t pMinSize) {
  return listing::MakePredicate([pMinSize](IHierarchicalEnumerator& pItem) {
    return pItem.GetPlainValue(metadata::FromViewType(metadata::TViewType::vt_Size)) < pMinSize;
  });
}

listing::TEnumeratorPredicate MakeMinPathLengthPredicate(std::int32_t pMinLength) {
  return listing::MakePredicate([pMinLength](IHierarchicalEnumerator& pItem) {
    return Utf16Length(pItem.GetFullPath()) < pMinLength;
  });
}

listing::TEnumeratorPredicate MakeMinDatePredicate(sysutils::TQorFileTime pMinDate) {
  return listing::MakePredicate(
      [pMinDate](IHierarchicalEnumerator& pItem) { return pItem.GetLastChangeDate() < pMinDate; });
}

listing::TEnumeratorPredicate MakeMaxDatePredicate(sysutils::TQorFileTime pEndDate) {
  return listing::MakePredicate(
      [pEndDate](IHierarchicalEnumerator& pItem) { return pItem.GetLastChangeDate() >= pEndDate; });
}

std::int64_t Utf16Length(std::string_view pText) {
  return static_cast<std::int64_t>(sysutils::Utf16Length(pText));
}

}  // namespace qor::app
