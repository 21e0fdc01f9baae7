/*
 * Serves the columns of files inside a disk image that need the image itself: MD5 and SHA-256 of a
 * file's content, and the target a link stores. The image index column is always empty, and every
 * other column goes to the base service. For a hash, it finds the innermost
 * TVirtualDiskFolderEnumerator behind the row, opens that file's content stream and feeds it to
 * THashUtils::Calculate. Read failures are written as errors, with fLastFailure under fLock
 * keeping a path from being reported twice in a row.
 */
#include "sources/vdisk/virtual_disk_storage_service.hpp"

#include "diagnostics/common_message_manager.hpp"
#include "enumerators/base_nested_hierarchical_enumerator.hpp"
#include "metadata/hash_utils.hpp"
#include "sources/vdisk/virtual_disk_folder_enumerator.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {

TMetaDataValue TVirtualDiskStorageService::ContentHash(TVirtualDiskFolderEnumerator& pFile,
                                                       metadata::THashType pType) {
  // A link inside an image has no content of its own, and its target is not followed.
  if (pFile.IsFolder() || (pFile.GetAttributes() & kFileAttributeReparsePoint))
    return TMetaDataValue::Null();
  try {
    auto stream = pFile.OpenContentStream();
    // The lambda holds its own copy of the stream pointer, so the stream stays alive while the
    // hash reads it chunk by chunk.
    return TMetaDataValue::FromString(metadata::THashUtils::Calculate(
        [stream](std::span<std::uint8_t> pBuffer) { return stream->Read(pBuffer); }, pType));
  } catch (const EOSError& e) {
    // One line per file, also when it is asked for both digests; the row goes on.
    std::string path = pFile.GetFullPath();
    {
      // Only the last failing path is remembered: failures for A then A write one line, but A, B,
      // A write three.
      std::lock_guard<std::mutex> guard(fLock);
      if (fLastFailure == path) return TMetaDataValue::Null();
      fLastFailure = path;
    }
    // The message is rebuilt from the error code and the row's full path.
    diagnostics::TCommonMessageManager::WriteError(EOSError(e.error_code(), path).message());
    return TMetaDataValue::Null();
  }
}

TVirtualDiskStorageService::TVirtualDiskStorageService(const std::string& pImagePath)
    : TReadOnlyRemoteStorageService(pImagePath, "Disk images are listed read-only.") {}

TMetaDataValue TVirtualDiskStorageService::GetValue(IMetaDataFormatter& pObject,
                                                    const TShellColumnId& pColumn,
                                                    bool& pCacheable) {
  if (metadata::IsViewType(pColumn)) {
    switch (metadata::ViewType(pColumn)) {
      case metadata::TViewType::vt_MD5:
      case metadata::TViewType::vt_SHA256: {
        // With no folder enumerator behind the row, such as a volume row, there is no content and
        // the result is Null.
        auto* file = InnermostOfClass<TVirtualDiskFolderEnumerator>(pObject);
        if (!file) return TMetaDataValue::Null();
        // pCacheable is left as the caller set it.
        return ContentHash(*file, metadata::ViewType(pColumn) == metadata::TViewType::vt_MD5
                                      ? metadata::THashType::ht_md5
                                      : metadata::THashType::ht_sha256);
      }
      case metadata::TViewType::vt_LinkTarget: {
        // The target as the link stores it: it names a place inside the image.
        auto* file = InnermostOfClass<TVirtualDiskFolderEnumerator>(pObject);
        // An empty target is shown as Null, not as an empty string.
        if (!file || file->LinkTarget().empty()) return TMetaDataValue::Null();
        return TMetaDataValue::FromString(file->LinkTarget());
      }
      case metadata::TViewType::vt_ImageIndex:
        return TMetaDataValue::Null();
      default:
        break;
    }
  }
  // Columns that are not view types, and view types not handled above, go to the base service.
  return TBaseRemoteStorageService::GetValue(pObject, pColumn, pCacheable);
}

}  // namespace qor::enumerators
