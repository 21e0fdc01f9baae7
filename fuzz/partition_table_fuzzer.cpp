// libFuzzer target for the disk-image readers of our own: the input is a raw disk. Its MBR or
// GPT partition table is read, and each partition (or the whole disk when there is none) is
// read as a FAT volume: every folder is listed and every file read to its end. Errors are the
// program's exceptions, never a crash, a hang or a read outside the disk.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "memory_disk.hpp"
#include "sources/vdisk/fat_file_system.hpp"
#include "sources/vdisk/partition_table.hpp"
#include "sysutils/exceptions.hpp"

namespace {

using namespace qor::enumerators;
using namespace qor::blockio;

using travanel_fuzz::TMemoryDisk;

void read_volume(const std::shared_ptr<IBlockDevice>& pVolume) {
  auto fs = std::make_shared<TFatFileSystem>(pVolume);
  // Folders visited are bounded: a damaged volume may link folders into a cycle.
  int budget = 256;
  std::function<void(const TVDiskEntry&, int)> walk = [&](const TVDiskEntry& pFolder, int pDepth) {
    if (--budget < 0 || pDepth > 16) return;
    for (const auto& entry : fs->ReadFolder(pFolder, "/")) {
      if (entry.fFolder) {
        walk(entry, pDepth + 1);
        continue;
      }
      try {
        auto stream = fs->OpenContent(entry);
        std::array<std::uint8_t, 4096> buffer{};
        while (true) {
          auto read = stream->Read(buffer);
          if (!read || read.value() == 0) break;
        }
      } catch (const qor::EOSError&) {
      }
    }
  };
  walk(fs->Root(), 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize) {
  auto disk = std::make_shared<TMemoryDisk>(pData, pSize);
  try {
    auto partitions = TPartitionTable::Read(*disk);
    if (partitions.empty()) partitions.push_back({"Disk", 0, disk->Size()});
    for (const auto& partition : partitions) {
      try {
        read_volume(std::make_shared<TBlockDeviceRange>(disk, partition.fOffset, partition.fSize));
      } catch (const qor::EOSError&) {
      }
    }
  } catch (const qor::EOSError&) {
  }
  return 0;
}
