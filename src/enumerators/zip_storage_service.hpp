#pragma once
// The storage service of a ZIP root: checks that the path is an archive and hands the one
// archive object of the root to its enumerators.
#include <memory>
#include <mutex>
#include <string>

#include "enumerators/enumerator_interfaces.hpp"
#include "enumerators/zip_file.hpp"

namespace qor::enumerators {

class TZipStorageService : public IRemoteStorageService {
 public:
  // A trailing delimiter after ".zip" is dropped.
  explicit TZipStorageService(const std::string& pZipPath);

  // Raises EOSError 13 with the path unless it names an existing file with the extension
  // ".zip"; the archive itself is opened by its first question.
  std::shared_ptr<IQorZipFile> GetZipFile();
  const std::string& ZipPath() const { return fZipPath; }

 private:
  std::mutex fLock;
  std::string fZipPath;
  std::shared_ptr<IQorZipFile> fQorZipFile;
};

}  // namespace qor::enumerators
