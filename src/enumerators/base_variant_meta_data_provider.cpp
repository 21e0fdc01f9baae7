/*
 * Provides the default text and typed values for view-type columns. FormatByteSize and
 * FormatFileTimeDefault turn numbers into display text. GetFormattedString formats the integer,
 * date and attribute kinds from GetPlainValue. GetMetaData decides for each column whether to read
 * it as an integer, a date, text or an interface object. The base GetPlainValue answers
 * kNullValue, so the numbers themselves come from subclasses.
 */
#include "enumerators/base_variant_meta_data_provider.hpp"

#include <cstdio>

#include "sysutils/date_utils.hpp"

namespace qor::enumerators {

using metadata::IsViewType;
using metadata::TViewType;
using metadata::ViewType;

namespace {

// These kinds are read as int64 by GetMetaData. vt_CompressionRate is not listed, so it travels as
// its formatted text.
bool is_integer_kind(TViewType pKind) {
  switch (pKind) {
    case TViewType::vt_Size:
    case TViewType::vt_Allocated:
    case TViewType::vt_Files:
    case TViewType::vt_Folders:
    case TViewType::vt_Attributes:
    case TViewType::vt_DirLevel:
    case TViewType::vt_Hardlinks:
    case TViewType::vt_PathLength:
    case TViewType::vt_DirLevelAbsolute:
    case TViewType::vt_VersionCount:
      return true;
    default:
      return false;
  }
}

bool is_date_kind(TViewType pKind) {
  return pKind == TViewType::vt_LastChange || pKind == TViewType::vt_LastAccess ||
         pKind == TViewType::vt_CreationDate;
}

}  // namespace

std::string FormatByteSize(std::int64_t pSize) {
  // Sizes below 1024 are exact, as in "1023 bytes". Negative sizes also take this branch.
  if (pSize < 1024) return std::to_string(pSize) + " bytes";
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(pSize);
  int unit = -1;
  // The unit stops at EB, index 5, however large the value.
  while (value >= 1024.0 && unit < 5) {
    value /= 1024.0;
    ++unit;
  }
  // Three significant digits, truncated like the shell does.
  char buf[64];
  // Values are truncated, not rounded. 1536 gives "1.50 KB", 1500000 gives 1.43 MB, and 1000000
  // gives 976.56 KB, shown as "976 KB".
  if (value < 10.0) {
    std::snprintf(buf, sizeof buf, "%.2f",
                  static_cast<double>(static_cast<std::int64_t>(value * 100)) / 100);
  } else if (value < 100.0) {
    std::snprintf(buf, sizeof buf, "%.1f",
                  static_cast<double>(static_cast<std::int64_t>(value * 10)) / 10);
  } else {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
  }
  return std::string(buf) + " " + kUnits[unit];
}

std::string FormatFileTimeDefault(TQorFileTime pTime) {
  // An empty time gives empty text rather than a formatted zero date.
  if (pTime.IsEmpty()) return {};
  return sysutils::FileTimeToString(pTime, true);
}

TMetaDataValue TBaseVariantMetaDataProvider::GetMetaDataValue(const TShellColumnId& pViewType) {
  return GetMetaData(*this, pViewType);
}

std::string TBaseVariantMetaDataProvider::GetFormattedString(const TShellColumnId& pViewType) {
  if (!IsViewType(pViewType)) return {};
  switch (ViewType(pViewType)) {
    case TViewType::vt_Size:
    case TViewType::vt_Allocated: {
      std::int64_t v = GetPlainValue(pViewType);
      // A negative value gives empty text.
      return v < 0 ? std::string() : FormatByteSize(v);
    }
    case TViewType::vt_Files:
    case TViewType::vt_Folders:
    case TViewType::vt_Hardlinks:
    case TViewType::vt_PathLength:
    case TViewType::vt_DirLevelAbsolute:
    case TViewType::vt_VersionCount:
      return std::to_string(GetPlainValue(pViewType));
    case TViewType::vt_LastChange:
    case TViewType::vt_LastAccess:
    case TViewType::vt_CreationDate:
      return FormatFileTimeDefault(
          TQorFileTime{static_cast<std::uint64_t>(GetPlainValue(pViewType))});
    case TViewType::vt_Attributes:
      return AttributesToLetters(AttributesFromNumber(GetPlainValue(pViewType)));
    default:
      return {};
  }
}

// With this base answer, every integer and date column is null until a subclass supplies a value.
std::int64_t TBaseVariantMetaDataProvider::GetPlainValue(const TShellColumnId&) {
  return kNullValue;
}

std::shared_ptr<void> TBaseVariantMetaDataProvider::QueryInterfaceById(const metadata::TGuid&) {
  return nullptr;
}

TMetaDataValue TBaseVariantMetaDataProvider::GetMetaData(IMetaDataFormatter& pData,
                                                         const TShellColumnId& pMetaData) {
  if (IsViewType(pMetaData)) {
    TViewType kind = ViewType(pMetaData);
    // Integer kinds come straight from GetPlainValue. Date kinds read its number as a raw file
    // time. Every other kind becomes non-empty text or Null.
    if (is_integer_kind(kind)) return TMetaDataValue::FromInt64(pData.GetPlainValue(pMetaData));
    if (is_date_kind(kind))
      return TMetaDataValue::FromDate(
          TQorFileTime{static_cast<std::uint64_t>(pData.GetPlainValue(pMetaData))});
    std::string text = pData.GetFormattedString(pMetaData);
    if (!text.empty()) return TMetaDataValue::FromString(std::move(text));
    return TMetaDataValue::Null();
  }
  // An interface column names the wanted interface by its fmtid. Only objects derived from
  // TBaseVariantMetaDataProvider can answer it, through QueryInterfaceById.
  if (pMetaData.pid == kInterfaceColumnPid) {
    if (auto* provider = dynamic_cast<TBaseVariantMetaDataProvider*>(&pData)) {
      if (auto object = provider->QueryInterfaceById(pMetaData.fmtid))
        return TMetaDataValue::FromInterface(std::move(object));
    }
  }
  return TMetaDataValue::Null();
}

}  // namespace qor::enumerators
