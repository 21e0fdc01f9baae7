#pragma once
// The program's own catalogue of Windows shell properties: canonical name, key, title and
// display type. It answers what the Windows property system answers on that platform.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "columns/shell_column_id.hpp"

namespace qor::metadata {

// Display types as the Windows property system numbers them.
enum TPropertyDisplayType : std::uint8_t {
  pdtString = 0,
  pdtNumber = 1,
  pdtBoolean = 2,
  pdtDateTime = 3,
  pdtEnumerated = 4,
  pdtUnknown = 255,
};

struct TPropertyDescription {
  std::string_view fCanonicalName;
  TShellColumnId fKey;
  std::string_view fTitle;
  TPropertyDisplayType fDisplayType;
};

class TPropertyCatalogue {
 public:
  // Built on first use, kept to the end of the process.
  static const TPropertyCatalogue& Instance();

  // Case ignored; nullptr when unknown.
  const TPropertyDescription* FindByName(std::string_view pCanonicalName) const;
  const TPropertyDescription* FindByKey(const TShellColumnId& pKey) const;
  // Every property, in catalogue order.
  const std::vector<TPropertyDescription>& Properties() const { return fProperties; }

 private:
  TPropertyCatalogue();
  std::vector<TPropertyDescription> fProperties;
  std::unordered_map<std::string, std::size_t> fByName;  // key: upper-cased name
  std::unordered_map<TShellColumnId, std::size_t, TShellColumnIdHash> fByKey;
};

}  // namespace qor::metadata
