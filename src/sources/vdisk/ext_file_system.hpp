#pragma once
// An ext2/3/4 volume read through libfsext, which reads the volume's bytes from our block
// device (a partition of the image) through a libbfio handle of our own.
#include <memory>
#include <string>

#include "sources/vdisk/block_device.hpp"
#include "sources/vdisk/vdisk_file_system.hpp"

namespace qor::enumerators {

class TExtFileSystem : public IVDiskFileSystem {
 public:
  // Raises EOSError 1005 (no recognized file system) when the volume holds no ext file system.
  explicit TExtFileSystem(std::shared_ptr<IBlockDevice> pVolume);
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
