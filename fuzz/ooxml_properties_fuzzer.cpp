// libFuzzer target for the document property parsers: the input is the XML of a metadata part.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "properties/office_properties.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize) {
  std::string_view xml(reinterpret_cast<const char*>(pData), pSize);
  qor::properties::TPropertyValues values;
  qor::properties::ParseOoxmlCore(xml, values);
  qor::properties::ParseOoxmlApp(xml, values);
  qor::properties::ParseOpenDocumentMeta(xml, values);
  (void)qor::properties::ParseXmlDateTime(xml);
  return 0;
}
