#pragma once
// The storage service of a ZIP root: checks that the path is an archive, hands the one
// archive object of the root to its enumerators and supplies the column values that need
// entry content (hashes) or entry data (comments). Archives are only read.
#include <memory>
#include <mutex>
#include <string>

#include "enumerators/enumerator_interfaces.hpp"
#include "sources/zip/zip_file.hpp"
#include "metadata/base_remote_storage_service.hpp"
#include "metadata/hash_utils.hpp"

namespace qor::enumerators {

class TZipEnumerator;

class TZipStorageService : public metadata::TReadOnlyRemoteStorageService {
 public:
  // A trailing delimiter after ".zip" is dropped.
  explicit TZipStorageService(const std::string& pZipPath);

  // As the base service, except: hashes from the entry's content stream, the description
  // from the entry's comment, no image index.
  TMetaDataValue GetValue(IMetaDataFormatter& pObject, const TShellColumnId& pColumn,
                          bool& pCacheable) override;

  // Raises EOSError 13 with the path unless it names an existing file with the extension
  // ".zip"; the archive itself is opened by its first question.
  std::shared_ptr<IQorZipFile> GetZipFile();
  const std::string& ZipPath() const { return fZipPath; }

 protected:
  // A local archive needs no logon.
  void DoAuthenticate(const metadata::TURL& pURL) override {}

 private:
  // The entry's digest; a failing read gives Null and one error line per entry.
  TMetaDataValue EntryHash(TZipEnumerator& pEntry, metadata::THashType pType);

  std::mutex fLock;
  std::string fZipPath;
  std::string fLastFailure;  // the entry whose failed read was reported last
  std::shared_ptr<IQorZipFile> fQorZipFile;
};

}  // namespace qor::enumerators
