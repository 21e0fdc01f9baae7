#pragma once
// The item tests behind the filter switches. Each answers true for an item that gets no
// row, and captures its own value, so a later switch of the same kind adds a test of its own.
#include <cstdint>
#include <string_view>

#include "listing/print_travanel_parameters.hpp"
#include "sysutils/file_time.hpp"

namespace qor::app {

// With MatchAll every requested attribute must be present; without it nothing is excluded.
listing::TEnumeratorPredicate MakeAttributePredicate(listing::TAttributeFilter pFilter);
// Size (GetPlainValue(vt_Size)) below pMinSize.
listing::TEnumeratorPredicate MakeMinSizePredicate(std::int64_t pMinSize);
// Full path shorter than pMinLength UTF-16 code units.
listing::TEnumeratorPredicate MakeMinPathLengthPredicate(std::int32_t pMinLength);
// Last change earlier than pMinDate; an item without a change time counts as earliest.
listing::TEnumeratorPredicate MakeMinDatePredicate(sysutils::TQorFileTime pMinDate);
// Last change at pEndDate or later.
listing::TEnumeratorPredicate MakeMaxDatePredicate(sysutils::TQorFileTime pEndDate);

// Length of UTF-8 text in UTF-16 code units; a byte that is no valid UTF-8 counts as one.
std::int64_t Utf16Length(std::string_view pText);

}  // namespace qor::app
