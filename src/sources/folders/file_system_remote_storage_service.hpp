#pragma once
// The remote storage service of local, network, WebDAV and virtual-disk paths: its items'
// values come from the file metadata reader. Registered under "IRemoteStorageService" +
// "file:", "webdav:" and "vdisk:".
#include <memory>
#include <string>

#include "sysutils/exceptions.hpp"
#include "metadata/base_remote_storage_service.hpp"

namespace qor::metadata {

class TFileSystemRemoteStorageService : public TBaseRemoteStorageService {
 public:
  using TBaseRemoteStorageService::TBaseRemoteStorageService;

  // The supplier of a root whose enumerator brings none.
  static std::shared_ptr<TFileSystemRemoteStorageService> Create(const std::string& pBasePath);
  // Registers the service for its protocol prefixes and plugs the reader and the type names
  // into the file-system enumerators; once per process, later calls do nothing.
  static void RegisterServices();

  // Path delimiter, volume root, display paths and full path here; every other column from
  // the file metadata reader, whose OS errors become their message as the value.
  TMetaDataValue GetValue(IMetaDataFormatter& pObject, const TShellColumnId& pColumn,
                          bool& pCacheable) override;

  // The text an OS error shows as a cell: the message (or the system's text for the code)
  // cut before "Path:".
  static std::string ErrorDisplayText(const EOSError& pError);

  void Delete(IMetaDataFormatter& pObject, bool pPermanently) override;
  void Upload(const std::string& pLocalPath, IMetaDataFormatter& pObject) override;
  void Download(IMetaDataFormatter& pObject, const std::string& pLocalPath) override;
  void CreateFolder(const std::string& pBasePath, const std::string& pRelativePath,
                    const std::string& pTemplate) override;
  void CopyFile(const std::string& pSource, const std::string& pDestination) override;

 protected:
  // Local paths need no logon; the volume is only checked for readiness.
  void DoAuthenticate(const TURL& pURL) override;
};

}  // namespace qor::metadata
