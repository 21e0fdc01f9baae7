// libFuzzer target for the OLE2 summary property-set parser: the input is the content of a
// SummaryInformation or DocumentSummaryInformation stream.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "properties/ole_properties.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize) {
  qor::properties::TPropertyValues values;
  std::string fault;
  qor::properties::ParsePropertySetStream(std::span(pData, pSize), values, fault);
  return 0;
}
