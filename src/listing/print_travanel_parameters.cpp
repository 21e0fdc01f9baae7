/*
 * Sets up the listing parameter record and resolves column names from the command line. Initialize
 * sets every field but RootPath to its default and installs the default columns through
 * SetActiveColumns, which orders built-in kinds before the others and drops duplicates. Equality
 * compares the shared column array and exclude predicate by pointer, which is why the
 * never-predicate and the empty column array are single static instances. ColumnIdFromName checks
 * fixed aliases and fix columns before the general parser, and may add a fix column to the record
 * it is given.
 */
#include "listing/print_travanel_parameters.hpp"

#include <algorithm>
#include <array>

#include "columns/meta_data_helper.hpp"
#include "columns/shell_columns.hpp"
#include "sysutils/command_line.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::listing {

using metadata::FromViewType;
using metadata::IsViewType;
using metadata::TMetaDataHelper;
using metadata::TViewType;
using metadata::TViewTypes;

namespace {

// One shared instance, so that two freshly initialized records compare equal.
const TEnumeratorPredicate& never_predicate() {
  // Built on the first call; the test always answers false, so by default no folder is excluded.
  static const TEnumeratorPredicate kNever =
      MakePredicate([](IHierarchicalEnumerator&) { return false; });
  return kNever;
}

// Lets Columns return a reference even when ActiveColumns is null; the static keeps that array
// alive for the whole run.
const std::shared_ptr<const TMetaDataArray>& empty_columns() {
  static const auto kEmpty = std::make_shared<const TMetaDataArray>();
  return kEmpty;
}

// Kinds that only make sense in the disk-space views, not in a file list.
const TViewTypes kUnsupportedKinds{
    TViewType::vt_Percent,
    TViewType::vt_Wasted,
    TViewType::vt_Error,
    TViewType::vt_Annotation,
    TViewType::vt_Title,
    TViewType::vt_CurrentDate,
    TViewType::vt_SizeChange,
    TViewType::vt_SizeChangePercent,
    TViewType::vt_SizeChangeLastWeek,
    TViewType::vt_SizeChangeLastMonth,
    TViewType::vt_FilesChange,
    TViewType::vt_UserQuotaUsage,
    TViewType::vt_UserQuotaLimit,
    TViewType::vt_LongHintText,
    TViewType::vt_Cost,
    TViewType::vt_OwnerSID,
    TViewType::vt_PathDelimiter,
};

constexpr std::string_view kFixColumnPrefix = "FIXCOLUMN";

// The size test comes first so that substr always takes a full prefix's length; "FixColumnABC"
// matches, "FIX" does not.
bool starts_with_ignoring_case(std::string_view pText, std::string_view pPrefix) {
  return pText.size() >= pPrefix.size() &&
         sysutils::SameText(pText.substr(0, pPrefix.size()), pPrefix);
}

}  // namespace

TMetaDataArray DefaultColumns() {
  return {FromViewType(TViewType::vt_Name),       FromViewType(TViewType::vt_PathWithoutName),
          FromViewType(TViewType::vt_Size),       FromViewType(TViewType::vt_LastAccess),
          FromViewType(TViewType::vt_LastChange), FromViewType(TViewType::vt_CreationDate),
          FromViewType(TViewType::vt_Extension)};
}

TPrintTravanelParameters::TPrintTravanelParameters() { Initialize(); }

void TPrintTravanelParameters::Initialize() {
  IncludeHeader = true;
  IncludeTitle = true;
  TimeFormat = sysutils::TDateFormat::dfDateTimeLong;
  EnumeratorOptions =
      enumerators::THierarchicalEnumeratorOptions::Create(enumerators::heoUseBackupPrivilege);
  MaxLevel = std::numeric_limits<std::int32_t>::max();
  MinLevel = std::numeric_limits<std::int32_t>::min();
  IncludeFolders = false;
  ExcludeFilterPredicate = never_predicate();
  FilterPredicates.clear();
  PrintShellColumnList = false;
  SQLiteTarget.clear();
  // A new map rather than clearing the old one, so copies taken before keep their texts; with
  // FixColumnPID at 0 the next fix column gets id 1.
  FixColumn = std::make_shared<TFixColumnTexts>();
  FixColumnPID = 0;
  SetActiveColumns(DefaultColumns());
}

void TPrintTravanelParameters::AddFilterPredicate(TEnumeratorPredicate pPredicate) {
  FilterPredicates.push_back(std::move(pPredicate));
}

// Example: given {B, X, A, X}, where A and B are view types with A's pid below B's and X is not a
// view type, the result is {A, B, X}. Built-in kinds are deduplicated by the flag array and the
// others by the linear search.
void TPrintTravanelParameters::SetActiveColumns(const TMetaDataArray& pColumns) {
  // The built-in columns first, in view-type order, then the others as given; each once.
  auto own = [](const auto& pId) { return IsViewType(pId) && pId.pid < metadata::kViewTypeCount; };
  std::array<bool, metadata::kViewTypeCount> given{};
  for (const auto& id : pColumns)
    if (own(id)) given[id.pid] = true;
  TMetaDataArray ordered;
  ordered.reserve(pColumns.size());
  for (int kind = 0; kind < metadata::kViewTypeCount; ++kind)
    if (given[kind]) ordered.push_back(FromViewType(static_cast<TViewType>(kind)));
  for (const auto& id : pColumns)
    if (!own(id) && std::find(ordered.begin(), ordered.end(), id) == ordered.end())
      ordered.push_back(id);
  // Each call makes a new array, so this record then compares unequal to copies made before, even
  // when their columns are the same.
  ActiveColumns = std::make_shared<const TMetaDataArray>(std::move(ordered));
}

void TPrintTravanelParameters::ReplaceActiveColumns(TMetaDataArray pColumns) {
  ActiveColumns = std::make_shared<const TMetaDataArray>(std::move(pColumns));
}

const TMetaDataArray& TPrintTravanelParameters::Columns() const {
  return ActiveColumns ? *ActiveColumns : *empty_columns();
}

bool TPrintTravanelParameters::operator==(const TPrintTravanelParameters& pOther) const {
  // EnumeratorOptions takes part through its Flags alone.
  return RootPath == pOther.RootPath && IncludeHeader == pOther.IncludeHeader &&
         IncludeTitle == pOther.IncludeTitle && TimeFormat == pOther.TimeFormat &&
         ActiveColumns == pOther.ActiveColumns &&
         EnumeratorOptions.Flags == pOther.EnumeratorOptions.Flags && MaxLevel == pOther.MaxLevel &&
         MinLevel == pOther.MinLevel && IncludeFolders == pOther.IncludeFolders &&
         ExcludeFilterPredicate == pOther.ExcludeFilterPredicate &&
         PredicateCount() == pOther.PredicateCount() &&
         PrintShellColumnList == pOther.PrintShellColumnList;
}

TShellColumnId ColumnIdFromName(std::string_view pName, TPrintTravanelParameters& pParameters) {
  using sysutils::SameText;
  // These aliases are checked before the general parser, so they resolve here whatever TryParse
  // would make of them.
  if (SameText(pName, "AUTHORS") || SameText(pName, "AU"))
    return FromViewType(TViewType::vt_OfficeAuthor);
  if (SameText(pName, "LASTSAVEDATE")) return FromViewType(TViewType::vt_OfficeLastSaveDate);
  if (SameText(pName, "OWNERS")) return FromViewType(TViewType::vt_Owner);
  if (SameText(pName, "VERSIONS") || SameText(pName, "V"))
    return FromViewType(TViewType::vt_Version);
  if (SameText(pName, "DL")) return FromViewType(TViewType::vt_DirLevel);
  if (starts_with_ignoring_case(pName, kFixColumnPrefix)) {
    // The text keeps its blanks here; the writer trims it when it prints the cell.
    if (!pParameters.FixColumn) pParameters.FixColumn = std::make_shared<TFixColumnTexts>();
    // Example: after Initialize, "FIXCOLUMNabc" and then "fixcolumn def" get ids 1 and 2 with the
    // texts "abc" and " def".
    ++pParameters.FixColumnPID;
    (*pParameters.FixColumn)[pParameters.FixColumnPID] =
        std::string(pName.substr(kFixColumnPrefix.size()));
    return metadata::FixColumnId(static_cast<std::uint32_t>(pParameters.FixColumnPID));
  }
  TShellColumnId id;
  bool known = TMetaDataHelper::TryParse(pName, id);
  // A name that parses to a disk-space-only kind is refused with the same message as one that does
  // not parse.
  if (known && IsViewType(id) && kUnsupportedKinds.contains(metadata::ViewType(id))) known = false;
  if (!known) throw ECommandLineParserException("Unknown Column: " + std::string(pName) + ".");
  return id;
}

}  // namespace qor::listing
