#pragma once
// The storage service of a device root: hashes from the object's content stream; owners and
// link targets do not exist on a device. Devices are only read.
#include <string>

#include "metadata/base_remote_storage_service.hpp"

namespace qor::enumerators {

class TWPDRemoteStorageService : public metadata::TBaseRemoteStorageService {
 public:
  explicit TWPDRemoteStorageService(const std::string& pBasePath);

  // Registers the service under the enumerator's protocol prefix (once).
  static void RegisterServices();

  TMetaDataValue GetValue(IMetaDataFormatter& pObject, const TShellColumnId& pColumn,
                          bool& pCacheable) override;

  // The listing changes nothing: every file operation raises ENotSupportedException.
  void Delete(IMetaDataFormatter& pObject, bool pPermanently) override;
  void Upload(const std::string& pLocalPath, IMetaDataFormatter& pObject) override;
  void Download(IMetaDataFormatter& pObject, const std::string& pLocalPath) override;
  void CreateFolder(const std::string& pBasePath, const std::string& pRelativePath,
                    const std::string& pTemplate) override;
  void CopyFile(const std::string& pSource, const std::string& pDestination) override;

 protected:
  // The device was opened by the enumerator; there is no logon.
  void DoAuthenticate(const metadata::TURL&) override {}
};

}  // namespace qor::enumerators
