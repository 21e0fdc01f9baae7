#pragma once
// An NTFS volume read through libfsntfs, which reads the volume's bytes from our block device
// (a partition of the image) through a libbfio handle of our own. The system metafiles of the
// root ($MFT, $Bitmap, $LogFile, $Extend, ...) are not listed, as the file system itself hides
// them; alternate data streams are not items of their own.
#include <memory>
#include <string>

#include "blockio/block_device.hpp"
#include "sources/vdisk/vdisk_file_system.hpp"

namespace qor::enumerators {

class TNtfsFileSystem : public IVDiskFileSystem {
 public:
  // Raises EOSError 1005 (no recognized file system) when the volume holds no NTFS, and 1392
  // (file corrupt) when its boot sector says NTFS but the library cannot open it.
  explicit TNtfsFileSystem(std::shared_ptr<blockio::IBlockDevice> pVolume);
  ~TNtfsFileSystem() override;

  TVDiskEntry Root() override;
  std::vector<TVDiskEntry> ReadFolder(const TVDiskEntry& pFolder,
                                      const std::string& pPath) override;
  std::shared_ptr<IReadStream> OpenContent(const TVDiskEntry& pFile) override;

  struct TVolume;

 private:
  std::shared_ptr<TVolume> fVolume;
};

}  // namespace qor::enumerators
