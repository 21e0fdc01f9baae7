#pragma once
// Our own reader of FAT12, FAT16 and FAT32 volumes, with long (VFAT) names. FAT stores local
// times without a zone; they are read as UTC.
#include <cstdint>
#include <memory>
#include <vector>

#include "blockio/block_device.hpp"
#include "sources/vdisk/vdisk_file_system.hpp"

namespace qor::enumerators {

class TFatFileSystem : public IVDiskFileSystem,
                       public std::enable_shared_from_this<TFatFileSystem> {
 public:
  // Reads the boot sector and the first FAT (create it with make_shared: its streams share it);
  // raises EOSError 1005 (no recognized file system) when the volume holds no consistent FAT file
  // system.
  explicit TFatFileSystem(std::shared_ptr<blockio::IBlockDevice> pVolume);

  TVDiskEntry Root() override;
  std::vector<TVDiskEntry> ReadFolder(const TVDiskEntry& pFolder,
                                      const std::string& pPath) override;
  std::shared_ptr<IReadStream> OpenContent(const TVDiskEntry& pFile) override;

  // The next cluster of a chain, or 0 at its end (also for a free, bad or out-of-range entry).
  std::uint32_t NextCluster(std::uint32_t pCluster) const;
  bool IsDataCluster(std::uint32_t pCluster) const {
    return pCluster >= 2 && pCluster < fClusterCount + 2;
  }
  std::uint64_t ClusterOffset(std::uint32_t pCluster) const {
    return fDataOffset + static_cast<std::uint64_t>(pCluster - 2) * fClusterSize;
  }
  std::uint32_t ClusterSize() const { return fClusterSize; }
  std::uint32_t ClusterCount() const { return fClusterCount; }
  blockio::IBlockDevice& Volume() { return *fVolume; }

 private:
  // The bytes of a folder: the fixed root area of FAT12/16, else its cluster chain.
  std::vector<std::uint8_t> FolderBytes(std::uint32_t pFirstCluster);

  std::shared_ptr<blockio::IBlockDevice> fVolume;
  int fBits = 0;  // 12, 16 or 32
  std::uint32_t fClusterSize = 0;
  std::uint32_t fClusterCount = 0;
  std::uint64_t fRootOffset = 0;  // FAT12/16: the fixed root folder
  std::uint32_t fRootSize = 0;
  std::uint32_t fRootCluster = 0;  // FAT32
  std::uint64_t fDataOffset = 0;
  std::vector<std::uint8_t> fFat;
};

}  // namespace qor::enumerators
