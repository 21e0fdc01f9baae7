#pragma once
// The display text of a column value: the property's own display form when the catalogue
// describes the property, else the value's plain text.
#include <string>

#include "columns/meta_data_value.hpp"
#include "columns/shell_column_id.hpp"

namespace qor::metadata {

// Null and Empty give ""; an array its non-empty elements joined by ", " (the joint goes
// before every element but the one at index 0, also after skipped ones); other values their
// plain text. A described property that is no date formats first: sizes (System.Size) in
// whole KB, rounded up, with "," between thousands; bit rates and photo exposure settings
// with their units; several values joined by "; ".
std::string FormatMetaDataValue(const enumerators::TMetaDataValue& pValue,
                                const TShellColumnId& pColumn);

}  // namespace qor::metadata
