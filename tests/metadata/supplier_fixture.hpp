#pragma once
// A listed object for supplier tests: answers the kinds it was given, nothing else.
#include <cstdint>
#include <map>
#include <string>

#include "enumerators/enumerator_interfaces.hpp"
#include "columns/shell_column_id.hpp"

namespace travanel_test {

using qor::enumerators::IMetaDataFormatter;
using qor::metadata::TShellColumnId;
using qor::metadata::TViewType;

class FakeObject : public IMetaDataFormatter {
 public:
  // A file or folder item of a file-system listing: folder path with delimiter and name.
  FakeObject(const std::string& pFolder, const std::string& pName, std::uint32_t pAttributes) {
    std::string full = pFolder + pName;
    if (pAttributes & 0x10) full += "/";
    fTexts[TViewType::vt_Name] = pName;
    fTexts[TViewType::vt_PathWithoutName] = pFolder;
    fTexts[TViewType::vt_FullPath] = full;
    fTexts[TViewType::vt_DisplayPath] = full;
    std::size_t dot = pName.rfind('.');
    fTexts[TViewType::vt_Extension] = dot == std::string::npos ? "" : pName.substr(dot);
    fAttributes = pAttributes;
  }
  std::string GetFormattedString(const TShellColumnId& pColumn) override {
    if (!qor::metadata::IsViewType(pColumn)) return {};
    auto it = fTexts.find(qor::metadata::ViewType(pColumn));
    return it == fTexts.end() ? std::string() : it->second;
  }
  std::int64_t GetPlainValue(const TShellColumnId& pColumn) override {
    if (qor::metadata::IsViewType(pColumn) &&
        qor::metadata::ViewType(pColumn) == TViewType::vt_Attributes)
      return fAttributes;
    return INT64_MIN;
  }

  std::map<TViewType, std::string> fTexts;
  std::uint32_t fAttributes = 0;
};

}  // namespace travanel_test
