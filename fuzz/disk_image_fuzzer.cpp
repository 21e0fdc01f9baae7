// libFuzzer target for the image readers of our own: the input is read as a VHD image (every
// byte of its disk read) and as an ISO 9660 image (every folder listed, every file read to
// its end). Errors are the program's exceptions, never a crash, a hang or a read outside the
// input.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "memory_disk.hpp"
#include "sources/vdisk/iso_file_system.hpp"
#include "sources/vdisk/vhd_image.hpp"
#include "sysutils/exceptions.hpp"

namespace {

using namespace qor::enumerators;
using namespace qor::blockio;

void read_vhd(const std::shared_ptr<IBlockDevice>& pFile) {
  TVhdImage vhd(pFile);
  std::array<std::uint8_t, 4096> buffer{};
  // Bounded: a small input may declare a disk of terabytes.
  for (std::uint64_t at = 0; at < vhd.Size() && at < (64u << 20); at += buffer.size()) {
    auto count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), vhd.Size() - at));
    vhd.ReadAt(at, std::span(buffer).first(count));
  }
}

void read_iso(const std::shared_ptr<IBlockDevice>& pFile) {
  TIsoFileSystem fs(pFile);
  // Folders visited are bounded: a damaged image may link folders into a cycle.
  int budget = 256;
  std::function<void(const TVDiskEntry&, const std::string&, int)> walk =
      [&](const TVDiskEntry& pFolder, const std::string& pPath, int pDepth) {
        if (--budget < 0 || pDepth > 16) return;
        for (const auto& entry : fs.ReadFolder(pFolder, pPath)) {
          if (entry.fFolder) {
            try {
              walk(entry, pPath + entry.fName + "/", pDepth + 1);
            } catch (const qor::EOSError&) {
            }
            continue;
          }
          try {
            auto stream = fs.OpenContent(entry);
            std::array<std::uint8_t, 4096> buffer{};
            for (int reads = 0; reads < 4096; ++reads) {
              auto read = stream->Read(buffer);
              if (!read || read.value() == 0) break;
            }
          } catch (const qor::EOSError&) {
          }
        }
      };
  walk(fs.Root(), "/", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize) {
  auto file = std::make_shared<travanel_fuzz::TMemoryDisk>(pData, pSize);
  for (const auto& reader : {read_vhd, read_iso}) {
    try {
      reader(file);
    } catch (const qor::EOSError&) {
    }
  }
  return 0;
}
