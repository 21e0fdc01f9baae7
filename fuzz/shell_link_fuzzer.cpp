// libFuzzer target for the shell link reader: the input is the content of a .lnk file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "metadata/shell_link.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize) {
  auto info = qor::metadata::TShellLink::Parse(std::span(pData, pSize));
  if (info) (void)info->TargetPath.size();
  return 0;
}
