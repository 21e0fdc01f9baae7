/*
 * Turns enumerator items into separator-joined text rows, either for printing or, percent-encoded,
 * for a database target. The constructor compiles each configured column once into a
 * TColumnFormatter that fixes its cell kind, its quoting and any fixed text. Per item, FormatRow
 * walks these formatters, lets AppendCellText build each cell's raw text in the reused buffer
 * fCell and hands it to AppendCell. Date cells pass through AppendDate, which caches formatted
 * texts in 1024 slots keyed by the file time cut to the resolution the chosen format shows. Values
 * the enumerator does not give come from the optional metadata supplier.
 */
#include "listing/row_formatter.hpp"

#include "listing/cell_text.hpp"
#include "metadata/format_meta_data_value.hpp"
#include "columns/meta_data_helper.hpp"
#include "columns/shell_columns.hpp"

namespace qor::listing {

using metadata::IsFixColumnId;
using metadata::IsViewType;
using metadata::TMetaDataHelper;
using metadata::TViewType;
using metadata::TViewTypes;

namespace {

// Columns written in quotes (unless the separator is TAB); other own kinds are bare.
const TViewTypes kTextKinds{
    TViewType::vt_Name,
    TViewType::vt_DisplayPath,
    TViewType::vt_Owner,
    TViewType::vt_Attributes,
    TViewType::vt_FileType,
    TViewType::vt_Extension,
    TViewType::vt_DisplayPathWithoutName,
    TViewType::vt_Permissions,
    TViewType::vt_Version,
    TViewType::vt_Error,
    TViewType::vt_Annotation,
    TViewType::vt_Title,
    TViewType::vt_MD5,
    TViewType::vt_UserFullName,
    TViewType::vt_UserComment,
    TViewType::vt_OfficeAuthor,
    TViewType::vt_SHA256,
    TViewType::vt_InheritPermissions,
    TViewType::vt_OwnPermissions,
    TViewType::vt_LinkTarget,
    TViewType::vt_Description,
    TViewType::vt_NameWithoutExtension,
    TViewType::vt_LocalPathOnRemoteSystem,
    TViewType::vt_FullPath,
    TViewType::vt_PathWithoutName,
};

// Kinds whose text the enumerator gives itself.
const TViewTypes kFormattedKinds{
    TViewType::vt_Name,
    TViewType::vt_DisplayPath,
    TViewType::vt_Files,
    TViewType::vt_Folders,
    TViewType::vt_Owner,
    TViewType::vt_Attributes,
    TViewType::vt_FileType,
    TViewType::vt_Extension,
    TViewType::vt_PathLength,
    TViewType::vt_DirLevelAbsolute,
    TViewType::vt_PathWithoutName,
    // The root row's name is its whole path: folder and name joined would hold it twice.
    TViewType::vt_FullPath,
};

// Kinds that have no value for a folder.
const TViewTypes kFileOnlyKinds{TViewType::vt_Version, TViewType::vt_MD5, TViewType::vt_SHA256};

}  // namespace

TRowFormatter::TRowFormatter(const TPrintTravanelParameters& pParameters, char pSeparator,
                             bool pForDatabase, std::shared_ptr<IMetaDataSupplier> pSupplier)
    : fSeparator(pSeparator),
      fForDatabase(pForDatabase),
      fTimeFormat(pParameters.TimeFormat),
      fSupplier(std::move(pSupplier)) {
  // File times count 100-nanosecond ticks, so 10000 make a millisecond and 10000000 a second.
  // Times that fall on the same key print the same cached text, so the key must not be coarser
  // than what the format shows.
  constexpr std::uint64_t kTicksPerMs = 10000, kTicksPerSecond = 10000000;
  fTicksPerDateKey = kTicksPerSecond;
  // Database cells and the ISO format with time zone get millisecond keys. Other formats get them
  // too when their pattern holds z or Z; otherwise two times within the same second share one
  // text.
  if (fForDatabase || fTimeFormat == sysutils::TDateFormat::dfDateTimeISOTZD) {
    fTicksPerDateKey = kTicksPerMs;
  } else {
    auto format = sysutils::TDateUtils::GetDateFormat(fTimeFormat);
    if (format.find_first_of("zZ") != std::string::npos) fTicksPerDateKey = kTicksPerMs;
  }
  // The column order here is the cell order of the header and of every row.
  const auto& columns = pParameters.Columns();
  fColumns.reserve(columns.size());
  for (const auto& column : columns) fColumns.push_back(Compile(column, pParameters));
}

TRowFormatter::TColumnFormatter TRowFormatter::Compile(
    const TShellColumnId& pColumn, const TPrintTravanelParameters& pParameters) {
  // Default for a column no rule below matches: the supplier answers it, written as a text cell.
  TColumnFormatter f{TCellKind::ckSupplierValue, pColumn, true, {}};
  if (IsFixColumnId(pColumn)) {
    f.fKind = TCellKind::ckFixText;
    if (pParameters.FixColumn) {
      auto it = pParameters.FixColumn->find(static_cast<std::int32_t>(pColumn.pid));
      // A fix column with no entry in the map, or with no map at all, prints an empty cell.
      if (it != pParameters.FixColumn->end()) f.fFixText = TrimFixColumnText(it->second);
    }
    return f;
  }
  // Columns that are not view types go to the supplier as text cells.
  if (!IsViewType(pColumn)) return f;
  TViewType kind = metadata::ViewType(pColumn);
  f.fTextCell = kTextKinds.contains(kind);
  // Order matters: vt_Name and the other kinds in kFormattedKinds are matched first. vt_Version,
  // vt_MD5 and vt_SHA256 stay quoted text cells but are empty for folders. Any view kind not
  // listed here falls back to the supplier.
  if (kFormattedKinds.contains(kind))
    f.fKind = TCellKind::ckFormatted;
  else if (kind == TViewType::vt_Size || kind == TViewType::vt_Allocated)
    f.fKind = TCellKind::ckPlainNumber;
  else if (kind == TViewType::vt_LastChange || kind == TViewType::vt_LastAccess ||
           kind == TViewType::vt_CreationDate)
    f.fKind = TCellKind::ckDate;
  else if (kind == TViewType::vt_DirLevel)
    f.fKind = TCellKind::ckDirLevel;
  else if (kFileOnlyKinds.contains(kind))
    f.fKind = TCellKind::ckFileSupplierValue;
  return f;
}

// Every caption is written as a text cell. A fix column's caption is the bare word FixColumn,
// whatever its number.
std::string TRowFormatter::FormatHeader() const {
  std::string line;
  bool first = true;
  for (const auto& column : fColumns) {
    // The separator goes before every cell but the first, so n columns give n-1 separators and no
    // columns give an empty line.
    if (!first) line += fSeparator;
    first = false;
    std::string caption = column.fKind == TCellKind::ckFixText
                              ? std::string("FixColumn")
                              : TMetaDataHelper::DisplayName(column.fColumn);
    AppendCell(line, caption, true, fSeparator);
  }
  return line;
}

void TRowFormatter::FormatRow(enumerators::IHierarchicalEnumerator& pItem, std::int32_t pDepth,
                              std::string& pRow) {
  pRow.clear();
  bool first = true;
  for (const auto& column : fColumns) {
    if (!first) pRow += fSeparator;
    first = false;
    // fCell is scratch shared by all cells. AppendCellText only appends, so the buffer is cleared
    // for each cell.
    fCell.clear();
    AppendCellText(column, pItem, pDepth, fCell);
    // For the database the raw text is percent-encoded first, then written like any other cell.
    if (fForDatabase) {
      fEncoded.clear();
      AppendUrlEncoded(fEncoded, fCell);
      AppendCell(pRow, fEncoded, column.fTextCell, fSeparator);
    } else {
      AppendCell(pRow, fCell, column.fTextCell, fSeparator);
    }
  }
}

void TRowFormatter::AppendCellText(const TColumnFormatter& pColumn,
                                   enumerators::IHierarchicalEnumerator& pItem, std::int32_t pDepth,
                                   std::string& pCell) {
  switch (pColumn.fKind) {
    case TCellKind::ckFormatted:
      pItem.AppendFormattedString(pColumn.fColumn, pCell);
      break;
    case TCellKind::ckPlainNumber:
      AppendInt64(pCell, pItem.GetPlainValue(pColumn.fColumn));
      break;
    case TCellKind::ckDate: {
      // Zero and negative values both become the empty file time. A listing then shows no text;
      // the database form still formats it (see AppendDate).
      std::int64_t plain = pItem.GetPlainValue(pColumn.fColumn);
      // A negative plain value is the null value: no date.
      AppendDate(TQorFileTime{plain > 0 ? static_cast<std::uint64_t>(plain) : 0}, pCell);
      break;
    }
    case TCellKind::ckDirLevel:
      AppendInt64(pCell, pDepth);
      break;
    case TCellKind::ckFileSupplierValue:
      // A folder gets an empty cell without the supplier being asked.
      if (!pItem.IsFolder()) AppendSupplierValue(pColumn.fColumn, pItem, pCell);
      break;
    case TCellKind::ckSupplierValue:
      AppendSupplierValue(pColumn.fColumn, pItem, pCell);
      break;
    case TCellKind::ckFixText:
      pCell += pColumn.fFixText;
      break;
  }
}

void TRowFormatter::AppendSupplierValue(const TShellColumnId& pColumn,
                                        enumerators::IHierarchicalEnumerator& pItem,
                                        std::string& pCell) {
  // Without a supplier the cell stays empty. Otherwise the supplier's value is formatted by
  // FormatVariantValue.
  if (!fSupplier) return;
  bool cacheable = false;
  TMetaDataValue value = fSupplier->GetValue(pItem, pColumn, cacheable);
  pCell += FormatVariantValue(value, pColumn);
}

void TRowFormatter::AppendDate(TQorFileTime pFileTime, std::string& pCell) {
  // An empty time writes nothing in a listing, but the database form still formats it.
  if (pFileTime.IsEmpty() && !fForDatabase) return;
  // Example with second keys: times of 10000000 and 19999999 ticks both give key 1 and share a
  // slot, while 20000000 gives key 2.
  std::uint64_t key = pFileTime.fValue / fTicksPerDateKey;
  if (fDateSlots.empty()) fDateSlots.resize(kDateSlots);
  // The slots are allocated on the first date. Multiplying the key and keeping its top
  // kDateSlotBits bits picks one of kDateSlots slots. Another key landing in the same slot
  // overwrites it, so the cache never holds more than 1024 texts.
  auto& slot = fDateSlots[(key * 0x9E3779B97F4A7C15ULL) >> (64 - kDateSlotBits)];
  // On a miss the text is formatted from this exact time and stored under the key.
  if (slot.fKey != key) {
    slot.fText = FormatDateValue(pFileTime);
    slot.fKey = key;
  }
  pCell += slot.fText;
}

// Database dates go through local time into the SQL form; listing dates use the chosen time
// format.
std::string TRowFormatter::FormatDateValue(TQorFileTime pFileTime) const {
  if (fForDatabase)
    return sysutils::TDateUtils::ToSQLString(sysutils::FileTimeToLocalDateTime(pFileTime));
  return sysutils::FileTimeToString(pFileTime, fTimeFormat);
}

std::string TRowFormatter::FormatVariantValue(const TMetaDataValue& pValue,
                                              const TShellColumnId& pColumn) const {
  // Dates travel as UTC file times, so every date column prints in local time without a
  // per-property conversion.
  if (pValue.Kind() == TMetaDataValue::TKind::mvDate) return FormatDateValue(pValue.AsDate());
  // Other values are formatted for their column, then passed through TrimDirectionMarks.
  std::string text = metadata::FormatMetaDataValue(pValue, pColumn);
  std::string_view trimmed = TrimDirectionMarks(text);
  // When nothing was trimmed, the formatted string is returned as is instead of being copied from
  // the view.
  if (trimmed.size() == text.size()) return text;
  return std::string(trimmed);
}

}  // namespace qor::listing
