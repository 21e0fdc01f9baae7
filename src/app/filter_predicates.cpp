#include "app/filter_predicates.hpp"

#include "columns/view_type.hpp"

namespace qor::app {

using enumerators::IHierarchicalEnumerator;

listing::TEnumeratorPredicate MakeAttributePredicate(listing::TAttributeFilter pFilter) {
  return listing::MakePredicate([pFilter](IHierarchicalEnumerator& pItem) {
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
  std::int64_t units = 0;
  size_t i = 0;
  while (i < pText.size()) {
    auto byte = static_cast<unsigned char>(pText[i]);
    size_t length = byte < 0x80           ? 1
                    : (byte >> 5) == 0x6  ? 2
                    : (byte >> 4) == 0xE  ? 3
                    : (byte >> 3) == 0x1E ? 4
                                          : 0;
    bool valid = length > 0 && i + length <= pText.size();
    for (size_t k = 1; valid && k < length; ++k)
      valid = (static_cast<unsigned char>(pText[i + k]) & 0xC0) == 0x80;
    if (!valid) {
      ++units;
      ++i;
      continue;
    }
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return units;
}

}  // namespace qor::app
