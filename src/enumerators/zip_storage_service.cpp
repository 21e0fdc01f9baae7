/*
 * Normalizes the archive path once at construction and opens the archive lazily: the first
 * successful GetZipFile call checks the path and creates the archive object under the mutex, and
 * later calls return that same object.
 */
#include "enumerators/zip_storage_service.hpp"

#include <cctype>

#include "diagnostics/exceptions.hpp"
#include "platform/path_kind.hpp"

namespace qor::enumerators {
namespace {

bool has_zip_extension(const std::string& pPath) {
  if (pPath.size() < 4) return false;
  std::string tail = pPath.substr(pPath.size() - 4);
  for (auto& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".zip";
}

}  // namespace

TZipStorageService::TZipStorageService(const std::string& pZipPath) : fZipPath(pZipPath) {
  // For example "data.ZIP/" becomes "data.ZIP"; the extension test ignores case.
  if (fZipPath.size() > 4 && (fZipPath.back() == '/' || fZipPath.back() == '\\') &&
      has_zip_extension(fZipPath.substr(0, fZipPath.size() - 1)))
    fZipPath.pop_back();
}

std::shared_ptr<IQorZipFile> TZipStorageService::GetZipFile() {
  std::lock_guard<std::mutex> guard(fLock);
  // A failed check caches nothing, so the next call checks the path again.
  if (fQorZipFile) return fQorZipFile;
  if (!has_zip_extension(fZipPath) || platform::path_kind(fZipPath) != platform::TPathKind::pkFile)
    throw EOSError(platform::kErrorInvalidData, fZipPath);
  fQorZipFile = std::make_shared<TQorZipFile>(fZipPath);
  return fQorZipFile;
}

}  // namespace qor::enumerators
