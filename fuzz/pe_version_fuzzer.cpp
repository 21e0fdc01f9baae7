// libFuzzer target for the PE version-resource reader: the input is the content of a file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "properties/pe_version_resource.hpp"
#include "properties/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize) {
  auto resource = qor::properties::ReadPeVersionResource(std::span(pData, pSize));
  if (resource) (void)qor::properties::TVersion::ToVersionInfo(*resource).FileVersion.size();
  // The block parser on its own, as a resource that holds arbitrary bytes.
  auto block = qor::properties::ParseVersionInfo(std::span(pData, pSize));
  if (block) (void)block->FixedFileVersion();
  return 0;
}
