// libFuzzer target for the shell link reader:
//   clang++ -std=c++20 -g -fsanitize=fuzzer,address,undefined -Isrc \
//     tests/fuzz/shell_link_fuzzer.cpp src/metadata/shell_link.cpp src/platform/errors.cpp \
//     src/platform/posix/errors_posix.cpp src/platform/posix/file_io_posix.cpp -o shell_link_fuzzer
#include <cstddef>
#include <cstdint>
#include <span>

#include "metadata/shell_link.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize) {
  auto info = qor::metadata::TShellLink::Parse(std::span(pData, pSize));
  if (info) (void)info->TargetPath.size();
  return 0;
}
