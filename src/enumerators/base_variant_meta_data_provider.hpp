#pragma once
// The value mapping by column kind shared by every enumerator and by the wrapping enumerators.
#include <cstdint>
#include <memory>
#include <string>

#include "enumerators/enumerator_interfaces.hpp"

namespace qor::enumerators {

// Property id of a column that asks an object for the interface whose id is the column's fmtid.
inline constexpr std::uint32_t kInterfaceColumnPid = 0x7FFFFFF3;

class TBaseVariantMetaDataProvider : public virtual IMetaDataFormatter {
 public:
  ~TBaseVariantMetaDataProvider() override = default;

  // GetMetaData(*this, pViewType).
  virtual TMetaDataValue GetMetaDataValue(const TShellColumnId& pViewType);
  // View-type texts: sizes, counts, dates and attribute letters; empty for anything else.
  std::string GetFormattedString(const TShellColumnId& pViewType) override;
  // No value in the base.
  std::int64_t GetPlainValue(const TShellColumnId& pViewType) override;
  // The interface with the given id when this object has one; null in the base.
  virtual std::shared_ptr<void> QueryInterfaceById(const metadata::TGuid& pIid);

  // The variant of a column: integers for counting kinds, dates for the date kinds, text for
  // other view types, an interface for kInterfaceColumnPid, else null.
  static TMetaDataValue GetMetaData(IMetaDataFormatter& pData, const TShellColumnId& pMetaData);
};

// Byte-size text as the shell shows it: "123 bytes", "1.46 KB", "14.6 MB", "146 GB".
std::string FormatByteSize(std::int64_t pSize);
// The default date text of a file time; empty for 0 (no date).
std::string FormatFileTimeDefault(TQorFileTime pTime);

}  // namespace qor::enumerators
