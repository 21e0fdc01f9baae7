/*
 * Turns a column value into display text. FormatMetaDataValue first tries display_text, which
 * applies a formatter chosen by the property key: size in KB, a duration, a unit from unit_text,
 * or an array joined by "; ". When that gives "", it falls back to plain_text. display_text only
 * runs for properties the catalogue knows, and not for display type 3 or view-type columns.
 */
#include "metadata/format_meta_data_value.hpp"

#include <cstdio>

#include "columns/property_catalogue.hpp"
#include "columns/shell_columns.hpp"

namespace qor::metadata {

using enumerators::TMetaDataValue;
using TKind = TMetaDataValue::TKind;

namespace {

// Arrays recurse into their elements and join them with ", ". The test is the index, not the text,
// so an empty element 0 followed by "b" gives ", b". Kinds not listed give "".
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

// Inserts commas from the right, every three digits. For example, "1234567" gets one at position 4
// and one at position 1, giving "1,234,567". Input of three digits or fewer is unchanged.
std::string group_thousands(std::string pDigits) {
  for (int pos = static_cast<int>(pDigits.size()) - 3; pos > 0; pos -= 3)
    pDigits.insert(static_cast<std::size_t>(pos), ",");
  return pDigits;
}

// Bit rates and the exposure settings of photos, with their units as the system shows them
// ("128kbps", "1/125 sec.", "f/2.8", "50 mm", "ISO-100", "25.00 frames/second"); "" for
// other keys.
std::string unit_text(const TMetaDataValue& pValue, const TShellColumnId& pKey) {
  static const TShellColumnId kBitRates[] = {
      TShellColumnId::FromString("System.Audio.EncodingBitrate"),
      TShellColumnId::FromString("System.Video.EncodingBitrate"),
      TShellColumnId::FromString("System.Video.TotalBitrate")};
  static const TShellColumnId kExposureTime =
      TShellColumnId::FromString("System.Photo.ExposureTime");
  static const TShellColumnId kFNumber = TShellColumnId::FromString("System.Photo.FNumber");
  static const TShellColumnId kFocalLengths[] = {
      TShellColumnId::FromString("System.Photo.FocalLength"),
      TShellColumnId::FromString("System.Photo.FocalLengthInFilm")};
  static const TShellColumnId kIsoSpeed = TShellColumnId::FromString("System.Photo.ISOSpeed");
  static const TShellColumnId kFrameRate = TShellColumnId::FromString("System.Video.FrameRate");
  // Non-double values go through ToInt64 with 0 as the default. The !(value >= 0) test rejects
  // both negative values and NaN.
  const double value =
      pValue.Kind() == TKind::mvDouble ? pValue.AsDouble() : static_cast<double>(pValue.ToInt64(0));
  if (!(value >= 0)) return {};
  char buf[48];
  buf[0] = '\0';
  // Every branch writes into buf, and an unmatched key leaves it "". Examples: bit rate 128000
  // gives "128kbps", and exposure 0.008 gives "1/125 sec.". An exposure of 0 matches no branch, so
  // it also yields "".
  if (pKey == kBitRates[0] || pKey == kBitRates[1] || pKey == kBitRates[2]) {
    std::snprintf(buf, sizeof buf, "%.0fkbps", value / 1000);
  } else if (pKey == kExposureTime && value > 0) {
    if (value < 1)
      std::snprintf(buf, sizeof buf, "1/%.0f sec.", 1 / value);
    else
      std::snprintf(buf, sizeof buf, "%g sec.", value);
  } else if (pKey == kFNumber) {
    std::snprintf(buf, sizeof buf, "f/%.1f", value);
  } else if (pKey == kFocalLengths[0] || pKey == kFocalLengths[1]) {
    std::snprintf(buf, sizeof buf, "%.0f mm", value);
  } else if (pKey == kIsoSpeed) {
    std::snprintf(buf, sizeof buf, "ISO-%.0f", value);
  } else if (pKey == kFrameRate) {
    std::snprintf(buf, sizeof buf, "%.2f frames/second", value / 1000);  // counted per 1,000 s
  }
  return buf;
}

// The property's display form; "" when the property is not described.
std::string display_text(const TMetaDataValue& pValue, const TShellColumnId& pColumn) {
  // A UI status value is looked up and formatted under the storage provider state key.
  TShellColumnId key = pColumn == TShellColumns::StorageProviderUIStatus()
                           ? TShellColumns::StorageProviderState()
                           : pColumn;
  if (!TPropertyCatalogue::Instance().FindByKey(key)) return {};
  if (key == TShellColumns::Size() && pValue.IsNumeric()) {
    std::int64_t bytes = pValue.ToInt64(0);
    // Rounds up to whole KB. For example, 1 and 1024 bytes both give 1 KB, 1025 gives 2 KB, and 0
    // or a negative size gives 0 KB.
    std::int64_t kb = bytes <= 0 ? 0 : (bytes - 1) / 1024 + 1;
    return group_thousands(std::to_string(kb)) + " KB";
  }
  // Durations count 100-ns ticks; they read as hours, minutes and seconds.
  static const TShellColumnId kDurations[] = {
      TShellColumnId::FromString("System.Media.Duration"),
      TShellColumnId::FromString("System.Document.TotalEditingTime")};
  if (pValue.IsNumeric() && (key == kDurations[0] || key == kDurations[1])) {
    // Ticks are divided down to whole seconds. For example, 36,610,000,000 ticks are 3661 s,
    // printed as "01:01:01". Hours are not wrapped at 24.
    std::int64_t seconds = pValue.ToInt64(0) / 10000000;
    if (seconds < 0) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return buf;
  }
  if (pValue.IsNumeric()) {
    std::string unit = unit_text(pValue, key);
    if (!unit.empty()) return unit;
  }
  // Unlike plain_text, "; " is placed only between non-empty elements, so skipped ones leave no
  // stray separator.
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
  // An empty display text, for example from an undescribed property, falls through to the plain
  // text.
  if (pColumn.GetDisplayType() != 3 && !IsViewType(pColumn)) {
    std::string text = display_text(pValue, pColumn);
    if (!text.empty()) return text;
  }
  return plain_text(pValue);
}

}  // namespace qor::metadata
