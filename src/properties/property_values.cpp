#include "properties/property_values.hpp"

namespace qor::properties {

void TPropertyValues::Set(const TShellColumnId& pKey, TMetaDataValue pValue) {
  if (!pKey.IsValid() || pValue.IsEmptyOrNull()) return;
  for (const auto& [key, value] : fValues)
    if (key == pKey) return;
  fValues.emplace_back(pKey, std::move(pValue));
}

void TPropertyValues::Set(std::string_view pCanonicalName, TMetaDataValue pValue) {
  Set(TShellColumnId::FromString(std::string(pCanonicalName)), std::move(pValue));
}

TMetaDataValue TPropertyValues::Get(const TShellColumnId& pKey) const {
  for (const auto& [key, value] : fValues)
    if (key == pKey) return value;
  return TMetaDataValue::Null();
}

}  // namespace qor::properties
