#pragma once
// The targets of search patterns live with the column identifiers; these names make them
// available to the filters as well.
#include "columns/pattern_target.hpp"

namespace qor::filters {

using metadata::PatternTargetId;
using metadata::TPatternTarget;

}  // namespace qor::filters
