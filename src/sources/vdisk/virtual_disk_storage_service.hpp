#pragma once
// The storage service of a disk-image root: the hash columns from the content of files
// inside the image. Images are only read: every file operation is refused.
#include <mutex>
#include <string>

#include "metadata/base_remote_storage_service.hpp"
#include "metadata/hash_utils.hpp"

namespace qor::enumerators {

class TVirtualDiskFolderEnumerator;

class TVirtualDiskStorageService : public metadata::TReadOnlyRemoteStorageService {
 public:
  explicit TVirtualDiskStorageService(const std::string& pImagePath);

  TMetaDataValue GetValue(IMetaDataFormatter& pObject, const TShellColumnId& pColumn,
                          bool& pCacheable) override;

 protected:
  // A local image needs no logon.
  void DoAuthenticate(const metadata::TURL&) override {}

 private:
  // The digest of a file's content; a file that cannot be read is reported once.
  TMetaDataValue ContentHash(TVirtualDiskFolderEnumerator& pFile, metadata::THashType pType);

  std::mutex fLock;
  std::string fLastFailure;
};

}  // namespace qor::enumerators
