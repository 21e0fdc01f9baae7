#pragma once
// The UDF file system of a disc image (ECMA-167 / OSTA UDF, as DVDs and install media carry
// it beside or instead of ISO 9660), read through libudf of libcdio: folders, names, sizes,
// times, the hidden flag. File content is read here from the file's allocation descriptors
// (recorded extents, holes, data inside the file entry).
#include <memory>
#include <string>

#include "blockio/block_device.hpp"
#include "sources/vdisk/vdisk_file_system.hpp"

namespace qor::enumerators {

class TUdfFileSystem : public IVDiskFileSystem {
 public:
  // Whether the image's volume recognition sequence names a UDF file system (NSR02/NSR03);
  // read before the library is loaded at all.
  static bool HasUdf(blockio::IBlockDevice& pImage);

  // Opens the image through the library; raises EOSError 1005 when it cannot read the UDF
  // file system. pImage: the same file, for the content of files.
  TUdfFileSystem(const std::string& pImagePath, std::shared_ptr<blockio::IBlockDevice> pImage);
  ~TUdfFileSystem() override;

  TVDiskEntry Root() override;
  std::vector<TVDiskEntry> ReadFolder(const TVDiskEntry& pFolder,
                                      const std::string& pPath) override;
  std::shared_ptr<IReadStream> OpenContent(const TVDiskEntry& pFile) override;

  struct TImage;

 private:
  std::shared_ptr<TImage> fImage;
};

}  // namespace qor::enumerators
