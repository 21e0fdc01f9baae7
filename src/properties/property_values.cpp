/*
 * Holds the values one reader took from a file as an insertion-ordered list in which the first
 * value set for a key wins, and provides helpers that turn raw text, clock times and semicolon
 * lists into values, or Null when nothing usable is left. Readers call Set, or Add to merge a
 * second reader's values, and callers then query with Get.
 */
#include "properties/property_values.hpp"

#include "platform/time_zone.hpp"

namespace qor::properties {

void TPropertyValues::Set(const TShellColumnId& pKey, TMetaDataValue pValue) {
  // Invalid keys and empty or null values are never stored, so a later real value for the same key
  // can still be set.
  if (!pKey.IsValid() || pValue.IsEmptyOrNull()) return;
  // Linear scan over the keys: Set(k, "A") then Set(k, "B") keeps "A".
  for (const auto& [key, value] : fValues)
    if (key == pKey) return;
  fValues.emplace_back(pKey, std::move(pValue));
}

void TPropertyValues::Set(std::string_view pCanonicalName, TMetaDataValue pValue) {
  Set(TShellColumnId::FromString(std::string(pCanonicalName)), std::move(pValue));
}

void TPropertyValues::Add(const TPropertyValues& pOther) {
  // Because Set skips keys already present, values already here take precedence over those of
  // pOther.
  for (const auto& [key, value] : pOther.fValues) Set(key, value);
}

TMetaDataValue TPropertyValues::Get(const TShellColumnId& pKey) const {
  for (const auto& [key, value] : fValues)
    if (key == pKey) return value;
  return TMetaDataValue::Null();
}

// Every byte up to ' ' counts as blank, including tab, CR, LF and other controls; UTF-8 bytes of
// 0x80 and above are kept.
std::string_view TrimText(std::string_view pText) {
  while (!pText.empty() && static_cast<unsigned char>(pText.front()) <= ' ') pText.remove_prefix(1);
  while (!pText.empty() && static_cast<unsigned char>(pText.back()) <= ' ') pText.remove_suffix(1);
  return pText;
}

TMetaDataValue TextValue(std::string_view pText) {
  pText = TrimText(pText);
  return pText.empty() ? TMetaDataValue::Null() : TMetaDataValue::FromString(std::string(pText));
}

TMetaDataValue LocalDateValue(int pYear, int pMonth, int pDay, int pHour, int pMinute,
                              int pSecond) {
  // Second 60 is accepted for a leap second; the day is checked only against 31, whatever the
  // month.
  if (pYear < 1601 || pYear > 9999 || pMonth < 1 || pMonth > 12 || pDay < 1 || pDay > 31 ||
      pHour < 0 || pHour > 23 || pMinute < 0 || pMinute > 59 || pSecond < 0 || pSecond > 60)
    return TMetaDataValue::Null();
  platform::TCivilTime civil{pYear, pMonth, pDay, pHour, pMinute, pSecond, 0};
  const std::int64_t seconds = platform::local_to_unix(civil);
  // Only Unix times above -kUnixEpochSeconds reach FromUnix; anything earlier gives Null.
  if (seconds <= -sysutils::TQorFileTime::kUnixEpochSeconds) return TMetaDataValue::Null();
  return TMetaDataValue::FromDate(sysutils::TQorFileTime::FromUnix(seconds));
}

TMetaDataValue ListValue(std::string_view pText) {
  TMetaDataValue::TArray items;
  // "a; b;;c;" gives "a", "b" and "c": the empty item is skipped, and after the trailing ';' the
  // remainder is empty, so the loop ends.
  while (!pText.empty()) {
    auto semi = pText.find(';');
    std::string_view item = TrimText(pText.substr(0, semi));
    if (!item.empty()) items.push_back(TMetaDataValue::FromString(std::string(item)));
    if (semi == std::string_view::npos) break;
    pText.remove_prefix(semi + 1);
  }
  return items.empty() ? TMetaDataValue::Null() : TMetaDataValue::FromArray(std::move(items));
}

}  // namespace qor::properties
