#pragma once
// Turns the current item of an enumerator into one delimited row. The column list is
// compiled once per root into small column formatters; per item the formatter loops over
// them into the caller's reused row buffer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "enumerators/enumerator_interfaces.hpp"
#include "listing/print_travanel_parameters.hpp"
#include "sysutils/date_utils.hpp"

namespace qor::listing {

using enumerators::IMetaDataSupplier;
using enumerators::TMetaDataValue;
using sysutils::TQorFileTime;

class TRowFormatter {
 public:
  // pSeparator is the list separator; pForDatabase selects the database cell forms (dates
  // as serial numbers, percent-encoded cells). pSupplier may be null: then the columns it
  // would answer are empty.
  TRowFormatter(const TPrintTravanelParameters& pParameters, char pSeparator, bool pForDatabase,
                std::shared_ptr<IMetaDataSupplier> pSupplier);

  // The header line without its line end.
  std::string FormatHeader() const;

  // The row of the item the enumerator stands on, without its line end, into pRow
  // (cleared first). Whatever the item raises passes on; pRow then holds a partial row.
  void FormatRow(enumerators::IHierarchicalEnumerator& pItem, std::int32_t pDepth,
                 std::string& pRow);

  // The text of a date cell; empty for no date.
  std::string FormatDateValue(TQorFileTime pFileTime) const;
  // The text of a value the supplier gave for a column.
  std::string FormatVariantValue(const TMetaDataValue& pValue, const TShellColumnId& pColumn) const;

 private:
  enum class TCellKind : std::uint8_t {
    ckFormatted,          // the enumerator's text
    ckPlainNumber,        // the enumerator's plain value in decimal
    ckDate,               // the enumerator's plain value as a file time
    ckDirLevel,           // the walk depth
    ckFileSupplierValue,  // the supplier's value; empty for folders
    ckSupplierValue,      // the supplier's value
    ckFixText,            // a fixed text
  };
  struct TColumnFormatter {
    TCellKind fKind;
    TShellColumnId fColumn;
    bool fTextCell;        // quoted unless the separator is TAB
    std::string fFixText;  // trimmed text of a fix column
  };

  // Date texts of recent file times. Trees share time stamps (extracted archives,
  // checkouts, copies), and one formatted date costs far more than a lookup.
  struct TDateSlot {
    std::uint64_t fKey = ~std::uint64_t{0};
    std::string fText;
  };
  static constexpr unsigned kDateSlotBits = 10;
  static constexpr std::size_t kDateSlots = std::size_t{1} << kDateSlotBits;

  static TColumnFormatter Compile(const TShellColumnId& pColumn,
                                  const TPrintTravanelParameters& pParameters);
  void AppendCellText(const TColumnFormatter& pColumn, enumerators::IHierarchicalEnumerator& pItem,
                      std::int32_t pDepth, std::string& pCell);
  void AppendDate(TQorFileTime pFileTime, std::string& pCell);
  void AppendSupplierValue(const TShellColumnId& pColumn,
                           enumerators::IHierarchicalEnumerator& pItem, std::string& pCell);

  std::vector<TColumnFormatter> fColumns;
  char fSeparator;
  bool fForDatabase;
  sysutils::TDateFormat fTimeFormat;
  std::shared_ptr<IMetaDataSupplier> fSupplier;
  std::uint64_t fTicksPerDateKey;  // the resolution the date texts show
  std::vector<TDateSlot> fDateSlots;
  std::string fCell;  // scratch buffers, reused for every cell
  std::string fEncoded;
};

}  // namespace qor::listing
