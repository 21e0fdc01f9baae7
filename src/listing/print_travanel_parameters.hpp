#pragma once
// The parameters of one listing of one root. The switch handlers fill one shared record;
// the writer takes a copy per root. Copies share the column array, the predicates and the
// fix-column texts, which is what the header-once comparison relies on.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "enumerators/enumerator_interfaces.hpp"
#include "columns/shell_column_id.hpp"
#include "sysutils/date_utils.hpp"

namespace qor::listing {

using enumerators::IHierarchicalEnumerator;
using enumerators::TAttributes;
using metadata::TMetaDataArray;
using metadata::TShellColumnId;

// A reference-counted test on the current item of an enumerator. Records compare
// predicates by instance.
using TEnumeratorPredicate = std::shared_ptr<const std::function<bool(IHierarchicalEnumerator&)>>;

inline TEnumeratorPredicate MakePredicate(std::function<bool(IHierarchicalEnumerator&)> pTest) {
  return std::make_shared<const std::function<bool(IHierarchicalEnumerator&)>>(std::move(pTest));
}

// The attribute filter switch: the requested attribute bits and whether all must be set.
struct TAttributeFilter {
  TAttributes Attributes = 0;
  bool MatchAll = false;
};

using TFixColumnTexts = std::unordered_map<std::int32_t, std::string>;

struct TPrintTravanelParameters {
  std::string RootPath;
  // The title's text when it is not RootPath: a wildcard root as the user typed it (its
  // canonical form is for the walk). Takes no part in the comparison.
  std::string RootTitle;
  bool IncludeHeader = true;
  bool IncludeTitle = true;
  sysutils::TDateFormat TimeFormat = sysutils::TDateFormat::dfDateTimeLong;
  // Shared between copies; replaced, never changed in place.
  std::shared_ptr<const TMetaDataArray> ActiveColumns;
  enumerators::THierarchicalEnumeratorOptions EnumeratorOptions;
  std::int32_t MaxLevel = std::numeric_limits<std::int32_t>::max();
  std::int32_t MinLevel = std::numeric_limits<std::int32_t>::min();
  bool IncludeFolders = false;
  // True for a folder that must not be entered.
  TEnumeratorPredicate ExcludeFilterPredicate;
  // An item for which any of these answers true gets no row.
  std::vector<TEnumeratorPredicate> FilterPredicates;
  bool PrintShellColumnList = false;
  // Database file that receives the rows; empty means standard output.
  std::string SQLiteTarget;
  // Text of each fix column by its property id.
  std::shared_ptr<TFixColumnTexts> FixColumn;
  std::int32_t FixColumnPID = 0;

  // A record in its initialized state (RootPath empty).
  TPrintTravanelParameters();

  // Every field but RootPath back to its default; fix columns made before are gone.
  void Initialize();
  void AddFilterPredicate(TEnumeratorPredicate pPredicate);
  std::int32_t PredicateCount() const { return static_cast<std::int32_t>(FilterPredicates.size()); }
  // Own column kinds first in kind order, then the other columns in the given order;
  // duplicates dropped.
  void SetActiveColumns(const TMetaDataArray& pColumns);
  // The columns exactly as given (order and duplicates kept).
  void ReplaceActiveColumns(TMetaDataArray pColumns);
  const TMetaDataArray& Columns() const;

  // Header-once comparison: columns and the exclude predicate by instance; predicates by
  // count only; database target, fix texts and root enumerator take no part.
  bool operator==(const TPrintTravanelParameters& pOther) const;
};

// The default column set, in the order handed to SetActiveColumns.
TMetaDataArray DefaultColumns();

// Resolves one column name given on the command line (fixed names, fix columns, then the
// general name resolution); may add a fix column to pParameters. Raises
// ECommandLineParserException "Unknown Column: %s." for a name the listing cannot print.
TShellColumnId ColumnIdFromName(std::string_view pName, TPrintTravanelParameters& pParameters);

}  // namespace qor::listing
