/*
 * Serves the column values and the shared archive object of one ZIP root. The constructor drops a
 * delimiter after ".zip". GetZipFile checks the path once under fLock and then hands every caller
 * the same TQorZipFile. GetValue answers the MD5 and SHA256 columns by streaming the entry's
 * content through the hash utilities and passes the other columns it does not handle to the base
 * service. A failing read is caught in EntryHash, which returns Null so the row can still be
 * filled.
 */
#include "sources/zip/zip_storage_service.hpp"

#include <cctype>

#include <algorithm>
#include <array>

#include "diagnostics/common_message_manager.hpp"
#include "sysutils/exceptions.hpp"
#include "enumerators/base_nested_hierarchical_enumerator.hpp"
#include "sources/zip/zip_enumerator.hpp"
#include "metadata/hash_utils.hpp"
#include "platform/path_kind.hpp"

namespace qor::enumerators {
namespace {

// Only the last four characters are compared, with ASCII letter case ignored, so "A.ZIP" passes
// and any path shorter than four characters fails.
bool has_zip_extension(const std::string& pPath) {
  if (pPath.size() < 4) return false;
  std::string tail = pPath.substr(pPath.size() - 4);
  for (auto& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".zip";
}

// The digest of an entry's content, streamed; Null when the content cannot be read.
TMetaDataValue entry_hash(TZipEnumerator& pEntry, metadata::THashType pType) {
  // A folder has no content to hash, so no stream is opened for it.
  if (pEntry.IsFolder()) return TMetaDataValue::Null();
  auto stream = pEntry.OpenContentStream();
  metadata::THashUtils::TReadFunction read = [stream](std::span<std::uint8_t> pBuffer) {
    return stream->Read(pBuffer);
  };
  // The array is sized for the largest digest; the span exposes only HashSize(pType) bytes of it,
  // and only those are turned into the string.
  std::array<std::uint8_t, 32> hash{};
  std::span<std::uint8_t> digest(hash.data(), metadata::THashUtils::HashSize(pType));
  // A buffer no larger than the entry: most entries are small, and a fresh 4 MiB buffer per
  // entry cost more than hashing it. The one byte more lets the stream see the end.
  const auto buffer_size = static_cast<std::size_t>(
      std::min<std::uint64_t>(metadata::THashUtils::kStreamBlockSize, stream->Size() + 1));
  // For a 100-byte entry the buffer is 101 bytes; an entry larger than kStreamBlockSize uses
  // kStreamBlockSize.
  metadata::THashUtils::Calculate(read, pType, 0, digest, buffer_size);
  return TMetaDataValue::FromString(metadata::THashUtils::ToString(digest));
}

}  // namespace

TZipStorageService::TZipStorageService(const std::string& pZipPath)
    : TReadOnlyRemoteStorageService(pZipPath, "ZIP archives are listed read-only."), fZipPath(pZipPath) {
  // "a.zip/" or "a.zip\" becomes "a.zip"; a path such as "dir/" keeps its delimiter.
  if (fZipPath.size() > 4 && (fZipPath.back() == '/' || fZipPath.back() == '\\') &&
      has_zip_extension(fZipPath.substr(0, fZipPath.size() - 1)))
    fZipPath.pop_back();
}

std::shared_ptr<IQorZipFile> TZipStorageService::GetZipFile() {
  std::lock_guard<std::mutex> guard(fLock);
  // Once created, the object is returned without checking the path again.
  if (fQorZipFile) return fQorZipFile;
  // The path must both end in ".zip" and name an existing file.
  if (!has_zip_extension(fZipPath) || platform::path_kind(fZipPath) != platform::TPathKind::pkFile)
    throw EOSError(platform::kErrorInvalidData, fZipPath);
  fQorZipFile = std::make_shared<TQorZipFile>(fZipPath);
  return fQorZipFile;
}

TMetaDataValue TZipStorageService::GetValue(IMetaDataFormatter& pObject,
                                            const TShellColumnId& pColumn, bool& pCacheable) {
  // For MD5 or SHA256 with no TZipEnumerator inside pObject, the break leads on to the base
  // service.
  if (metadata::IsViewType(pColumn)) {
    auto* entry = InnermostOfClass<TZipEnumerator>(pObject);
    switch (metadata::ViewType(pColumn)) {
      case metadata::TViewType::vt_MD5:
        if (entry) return EntryHash(*entry, metadata::THashType::ht_md5);
        break;
      case metadata::TViewType::vt_SHA256:
        if (entry) return EntryHash(*entry, metadata::THashType::ht_sha256);
        break;
      case metadata::TViewType::vt_Description:
        return TMetaDataValue::FromString(pObject.GetFormattedString(pColumn));
      case metadata::TViewType::vt_ImageIndex:
        return TMetaDataValue::Null();
      default:
        break;
    }
  }
  return TBaseRemoteStorageService::GetValue(pObject, pColumn, pCacheable);
}

TMetaDataValue TZipStorageService::EntryHash(TZipEnumerator& pEntry, metadata::THashType pType) {
  try {
    return entry_hash(pEntry, pType);
  } catch (const EOSError& e) {
    // One line per entry, also when it is asked for both digests; the row goes on.
    std::string path = pEntry.GetFullPath();
    {
      std::lock_guard<std::mutex> guard(fLock);
      // Only the latest failing path is kept, so a repeat is silenced only when it comes straight
      // after: failures of A, B, A report A twice.
      if (fLastFailure == path) return TMetaDataValue::Null();
      fLastFailure = path;
    }
    // The message carries the entry's full path with the caught error's code.
    diagnostics::TCommonMessageManager::WriteError(EOSError(e.error_code(), path).message());
    return TMetaDataValue::Null();
  }
}

}  // namespace qor::enumerators
