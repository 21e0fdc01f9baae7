#include "metadata/format_meta_data_value.hpp"

#include <cstdio>

#include "columns/property_catalogue.hpp"
#include "columns/shell_columns.hpp"

namespace qor::metadata {

using enumerators::TMetaDataValue;
using TKind = TMetaDataValue::TKind;

namespace {

std::string plain_text(const TMetaDataValue& pValue) {
  switch (pValue.Kind()) {
    case TKind::mvString:
      return pValue.AsString();
    case TKind::mvInt32:
      return std::to_string(pValue.AsInt32());
    case TKind::mvInt64:
      return std::to_string(pValue.AsInt64());
    case TKind::mvDouble: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.15g", pValue.AsDouble());
      return buf;
    }
    case TKind::mvArray: {
      std::string text;
      const auto& items = pValue.AsArray();
      for (std::size_t i = 0; i < items.size(); ++i) {
        std::string element = plain_text(items[i]);
        if (element.empty()) continue;
        if (i > 0) text += ", ";
        text += element;
      }
      return text;
    }
    default:
      return {};
  }
}

std::string group_thousands(std::string pDigits) {
  for (int pos = static_cast<int>(pDigits.size()) - 3; pos > 0; pos -= 3)
    pDigits.insert(static_cast<std::size_t>(pos), ",");
  return pDigits;
}

// The property's display form; "" when the property is not described.
std::string display_text(const TMetaDataValue& pValue, const TShellColumnId& pColumn) {
  TShellColumnId key = pColumn == TShellColumns::StorageProviderUIStatus()
                           ? TShellColumns::StorageProviderState()
                           : pColumn;
  if (!TPropertyCatalogue::Instance().FindByKey(key)) return {};
  if (key == TShellColumns::Size() && pValue.IsNumeric()) {
    std::int64_t bytes = pValue.ToInt64(0);
    std::int64_t kb = bytes <= 0 ? 0 : (bytes - 1) / 1024 + 1;
    return group_thousands(std::to_string(kb)) + " KB";
  }
  // Durations count 100-ns ticks; they read as hours, minutes and seconds.
  static const TShellColumnId kDurations[] = {
      TShellColumnId::FromString("System.Media.Duration"),
      TShellColumnId::FromString("System.Document.TotalEditingTime")};
  if (pValue.IsNumeric() && (key == kDurations[0] || key == kDurations[1])) {
    std::int64_t seconds = pValue.ToInt64(0) / 10000000;
    if (seconds < 0) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return buf;
  }
  if (pValue.Kind() == TKind::mvArray) {
    std::string text;
    for (const auto& item : pValue.AsArray()) {
      std::string element = plain_text(item);
      if (element.empty()) continue;
      if (!text.empty()) text += "; ";
      text += element;
    }
    return text;
  }
  return plain_text(pValue);
}

}  // namespace

std::string FormatMetaDataValue(const TMetaDataValue& pValue, const TShellColumnId& pColumn) {
  if (pColumn.GetDisplayType() != 3 && !IsViewType(pColumn)) {
    std::string text = display_text(pValue, pColumn);
    if (!text.empty()) return text;
  }
  return plain_text(pValue);
}

}  // namespace qor::metadata
