#pragma once
// A disk image given as a root (".iso", ".vhd", ".vhdx"), read in user space: nothing is
// attached or mounted and the image is only read. The image is opened once per root on the
// first question; its volumes are the file systems found on it, each named by a stable
// identifier:
//   ISO image with UDF             "Udf" (an ISO image is one volume; UDF wins over ISO 9660)
//   ISO image without UDF          "Iso9660"
//   GPT partition                  "Volume{partition GUID}" (lower-case hexadecimal)
//   MBR partition                  "Partition" + number (1-4 primary, 5 on logical)
//   disk without partition table   "Disk"
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "blockio/block_device.hpp"
#include "sources/vdisk/vdisk_file_system.hpp"

namespace qor::enumerators {

// One volume of the image. A volume whose file system cannot be read keeps the error, which
// is reported when it is entered; the image's other volumes are still listed. fWarning: what
// is missing of a volume that is listed anyway (a partition cut short by the disk's end).
struct TVDiskVolume {
  std::string fName;
  std::shared_ptr<IVDiskFileSystem> fFileSystem;
  TVDiskEntry fRoot;
  platform::ErrorCode fError = 0;
  std::string fErrorMessage;
  std::string fWarning;
};

class TVirtualDisk {
 public:
  enum class TImageKind { ikNone, ikIso, ikVhd, ikVhdx };
  // By the extension, ignoring case.
  static TImageKind KindOf(const std::string& pPath);

  explicit TVirtualDisk(std::string pPath);

  // Opens the image on the first call. Raises EOSError "Unable to open virtual disk." and the
  // system text when the image cannot be opened or read at all.
  const std::vector<TVDiskVolume>& Volumes();
  const std::string& Path() const { return fPath; }

 private:
  void Open();
  // The volumes of a partitioned (or unpartitioned) disk.
  void OpenDisk(const std::shared_ptr<blockio::IBlockDevice>& pDisk);
  // The reader of the file system on a volume; raises EOSError 1005 when none knows it.
  static std::shared_ptr<IVDiskFileSystem> OpenFileSystem(
      const std::shared_ptr<blockio::IBlockDevice>& pVolume);

  std::string fPath;
  TImageKind fKind;
  std::mutex fLock;
  bool fOpened = false;
  std::vector<TVDiskVolume> fVolumes;
};

}  // namespace qor::enumerators
