#pragma once
// The storage service of a disk-image root: the hash columns from the content of files
// inside the image. Images are only read: every file operation is refused.
#include <string>

#include "metadata/base_remote_storage_service.hpp"

namespace qor::enumerators {

class TVirtualDiskStorageService : public metadata::TBaseRemoteStorageService {
 public:
  explicit TVirtualDiskStorageService(const std::string& pImagePath);

  TMetaDataValue GetValue(IMetaDataFormatter& pObject, const TShellColumnId& pColumn,
                          bool& pCacheable) override;

  // Raise ENotSupportedException.
  void Delete(IMetaDataFormatter& pObject, bool pPermanently) override;
  void Upload(const std::string& pLocalPath, IMetaDataFormatter& pObject) override;
  void Download(IMetaDataFormatter& pObject, const std::string& pLocalPath) override;
  void CreateFolder(const std::string& pBasePath, const std::string& pRelativePath,
                    const std::string& pTemplate) override;
  void CopyFile(const std::string& pSource, const std::string& pDestination) override;

 protected:
  // A local image needs no logon.
  void DoAuthenticate(const metadata::TURL&) override {}
};

}  // namespace qor::enumerators
