#pragma once
// An ISO 9660 image (with Rock Ridge and Joliet names) read through libiso9660: one volume.
#include <memory>
#include <string>

#include "sources/vdisk/vdisk_file_system.hpp"

namespace qor::enumerators {

class TIsoFileSystem : public IVDiskFileSystem {
 public:
  // Opens the image; raises EOSError when it is no readable ISO 9660 image.
  explicit TIsoFileSystem(const std::string& pImagePath);
  ~TIsoFileSystem() override;

  TVDiskEntry Root() override;
  std::vector<TVDiskEntry> ReadFolder(const TVDiskEntry& pFolder,
                                      const std::string& pPath) override;
  std::shared_ptr<IReadStream> OpenContent(const TVDiskEntry& pFile) override;

  struct TImage;

 private:
  bool HasRockRidge();

  std::string fImagePath;
  std::shared_ptr<TImage> fImage;
};

}  // namespace qor::enumerators
