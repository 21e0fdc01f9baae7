#pragma once
// The storage service of a WebDAV root: the values of its items that need content (hashes,
// read through GET) or come from the item alone. The listing changes nothing on the server.
#include <memory>
#include <string>

#include "metadata/base_remote_storage_service.hpp"

namespace qor::enumerators {

class TWebDavStorageService : public metadata::TBaseRemoteStorageService {
 public:
  explicit TWebDavStorageService(const std::string& pBasePath);

  // Registers the service under "webdav:".
  static void RegisterServices();

  TMetaDataValue GetValue(IMetaDataFormatter& pObject, const TShellColumnId& pColumn,
                          bool& pCacheable) override;

  // Every file operation raises ENotSupportedException.
  void Delete(IMetaDataFormatter& pObject, bool pPermanently) override;
  void Upload(const std::string& pLocalPath, IMetaDataFormatter& pObject) override;
  void Download(IMetaDataFormatter& pObject, const std::string& pLocalPath) override;
  void CreateFolder(const std::string& pBasePath, const std::string& pRelativePath,
                    const std::string& pTemplate) override;
  void CopyFile(const std::string& pSource, const std::string& pDestination) override;

 protected:
  // The first request authenticates.
  void DoAuthenticate(const metadata::TURL&) override {}
};

}  // namespace qor::enumerators
