// libFuzzer target for the ZIP reader: the input is written to a scratch file and read as
// an archive, every entry is questioned, every folder's children asked and every stored file
// entry read to its end, by name and by index. Errors are the program's exceptions, never a
// crash.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sysutils/exceptions.hpp"
#include "sources/zip/zip_file.hpp"

namespace {

std::string& scratch_path() {
  static std::string path;
  return path;
}

void write_input(const std::uint8_t* pData, std::size_t pSize) {
  int fd = ::open(scratch_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  while (pSize > 0) {
    ssize_t written = ::write(fd, pData, pSize);
    if (written <= 0) std::abort();
    pData += written;
    pSize -= static_cast<std::size_t>(written);
  }
  ::close(fd);
}

void read_to_end(qor::enumerators::IReadStream& pStream) {
  std::array<std::uint8_t, 16384> buffer{};
  std::uint64_t total = 0;
  while (true) {
    auto read = pStream.Read(buffer);
    if (!read || read.value() == 0) break;
    total += read.value();
    // A stream that never ends is a hang.
    if (total > (std::uint64_t{1} << 32)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/travanel_zip_fuzzer_XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  scratch_path() = std::string(folder) + "/input.zip";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize) {
  write_input(pData, pSize);
  qor::enumerators::TQorZipFile zip(scratch_path());
  try {
    auto names = zip.GetFileNames();
    if (!names) return 0;
    for (std::size_t k = 0; k < names->size(); ++k) {
      const std::string name = zip.GetItemName(k);
      if (name != (*names)[k]) std::abort();
      (void)zip.GetItemComment(k);
      (void)zip.GetItemAttributes(k);
      try {
        (void)zip.GetItemLastChangeDate(k);
      } catch (const qor::EOSError&) {
        // An impossible date: that entry's error only.
      }
      (void)zip.GetItemSize(k);
      (void)zip.GetItemCompressedSize(k);
      const bool folder = zip.IsItemFolder(k);
      (void)zip.IsFolder(name);
      if (folder) {
        for (std::size_t child : zip.GetItemChildren(k))
          if (child >= names->size()) std::abort();
        continue;
      }
      for (int by_index = 0; by_index < 2; ++by_index) {
        try {
          auto stream = by_index ? zip.OpenItemStream(k) : zip.OpenItemStream(name);
          if (stream) read_to_end(*stream);
        } catch (const qor::Exception&) {
          // A damaged entry; the others are still read.
        }
      }
    }
  } catch (const qor::Exception&) {
    // Not an archive, or a damaged directory.
  }
  zip.Dispose();
  return 0;
}
