#pragma once
// An ext2/3/4 volume. Folders and inodes are read here (names as stored, whatever their
// bytes; inline data; the blocks an inode counts); libfsext, reading our block device (a
// partition of the image) through a libbfio handle of our own, maps the blocks of folders
// and reads the content of files.
#include <memory>
#include <string>

#include "blockio/block_device.hpp"
#include "sources/vdisk/vdisk_file_system.hpp"

namespace qor::enumerators {

class TExtFileSystem : public IVDiskFileSystem {
 public:
  // Raises EOSError 1005 (no recognized file system) when the volume holds no ext file system,
  // and 50 (not supported), naming the feature, for a feature this reader cannot read.
  explicit TExtFileSystem(std::shared_ptr<blockio::IBlockDevice> pVolume);
  ~TExtFileSystem() override;

  TVDiskEntry Root() override;
  std::vector<TVDiskEntry> ReadFolder(const TVDiskEntry& pFolder,
                                      const std::string& pPath) override;
  std::shared_ptr<IReadStream> OpenContent(const TVDiskEntry& pFile) override;

  struct TVolume;

 private:
  std::shared_ptr<TVolume> fVolume;
};

}  // namespace qor::enumerators
