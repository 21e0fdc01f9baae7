/*
 * Answers column values for the items of a WebDAV root. MD5 and SHA-256 columns stream the current
 * file's content through a hash, the image index is always empty, and the root folder's own row,
 * which has no TWebDavEnumerator innermost, takes its attributes, path length and dates from the
 * session's root item. Every other column goes to the base remote storage service. Services made
 * by the registered "webdav:" factory carry no session, so the root-row branch is skipped for
 * them.
 */
#include "sources/webdav/webdav_storage_service.hpp"

#include <mutex>
#include <optional>

#include "diagnostics/common_message_manager.hpp"
#include "enumerators/base_nested_hierarchical_enumerator.hpp"
#include "enumerators/remote_storage_service_registry.hpp"
#include "metadata/hash_utils.hpp"
#include "sources/webdav/webdav_enumerator.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

// Hashed as it arrives: files of any size, bounded memory, one pass.
TMetaDataValue content_hash(TWebDavEnumerator& pItem, metadata::THashType pType) {
  // A folder has no body, so it gets no hash and no request is made.
  if (pItem.IsFolder()) return TMetaDataValue::Null();
  try {
    metadata::THashStream digest(pType);
    // Nothing may be thrown through the transfer library: a failure refuses the body.
    pItem.ReadContent([&digest](std::span<const std::uint8_t> pData) {
      // A hashing error becomes a false return, which ends the transfer instead of letting the
      // exception cross the transfer library's callback.
      try {
        digest.Add(pData);
        return true;
      } catch (const EOSError&) {
        return false;
      }
    });
    // Finish runs only after ReadContent has returned normally, so a partial body never yields a
    // digest.
    return TMetaDataValue::FromString(digest.Finish());
  } catch (const EOSError& e) {
    // An item error like any other: the row keeps its empty cell.
    const std::string path = pItem.GetFullPath();
    // Only the folder part of the path is shown: "dir/sub/f.txt" gives "dir/sub/", and a path
    // without '/' gives an empty text because npos + 1 wraps to 0.
    diagnostics::TCommonMessageManager::WriteError(
        std::string("Caught Error ") + e.class_name() + ": " + e.message() + " at path " +
        sysutils::VisibleText(path.substr(0, path.rfind('/') + 1)));
    return TMetaDataValue::Null();
  }
}

// Returns nullopt for columns it does not answer, so the caller falls through to the base service.
// pItem is a copy marked as a folder, so ItemAttributes always sees the root as a folder.
std::optional<TMetaDataValue> root_value(IMetaDataFormatter& pObject, metadata::TViewType pColumn,
                                         TDavItem pItem) {
  pItem.fIsFolder = true;
  switch (pColumn) {
    case metadata::TViewType::vt_Attributes:
      return TMetaDataValue::FromInt64(TWebDavEnumerator::ItemAttributes(pItem));
    case metadata::TViewType::vt_PathLength:
      // The length is counted in UTF-16 code units of the formatted full path, not in bytes.
      return TMetaDataValue::FromInt64(static_cast<std::int64_t>(Utf16Length(
          pObject.GetFormattedString(metadata::FromViewType(metadata::TViewType::vt_FullPath)))));
    case metadata::TViewType::vt_LastChange:
    case metadata::TViewType::vt_CreationDate: {
      const auto time =
          pColumn == metadata::TViewType::vt_LastChange ? pItem.fLastModified : pItem.fCreated;
      // Dates travel as UTC file times; no date is no value.
      return time.fValue ? TMetaDataValue::FromDate(time) : TMetaDataValue::Null();
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

TWebDavStorageService::TWebDavStorageService(const std::string& pBasePath,
                                             std::shared_ptr<TWebDavSession> pSession)
    : TReadOnlyRemoteStorageService(pBasePath, "WebDAV roots are listed read-only."),
      fSession(std::move(pSession)) {}

void TWebDavStorageService::RegisterServices() {
  // call_once keeps repeated calls from adding the "webdav:" factory more than once.
  static std::once_flag once;
  std::call_once(once, [] {
    TRemoteStorageServiceRegistry::Register(
        "webdav:", [](const std::string& pBasePath) -> std::shared_ptr<IRemoteStorageService> {
          return std::make_shared<TWebDavStorageService>(pBasePath);
        });
  });
}

TMetaDataValue TWebDavStorageService::GetValue(IMetaDataFormatter& pObject,
                                               const TShellColumnId& pColumn, bool& pCacheable) {
  if (metadata::IsViewType(pColumn)) {
    switch (metadata::ViewType(pColumn)) {
      case metadata::TViewType::vt_MD5:
      case metadata::TViewType::vt_SHA256:
        // Hashes need a listed WebDAV entry; without one, such as on the root row, the cell stays
        // empty.
        if (TWebDavEnumerator* item = InnermostOfClass<TWebDavEnumerator>(pObject))
          return content_hash(*item, metadata::ViewType(pColumn) == metadata::TViewType::vt_MD5
                                         ? metadata::THashType::ht_md5
                                         : metadata::THashType::ht_sha256);
        return TMetaDataValue::Null();
      case metadata::TViewType::vt_ImageIndex:
        return TMetaDataValue::Null();
      default:
        break;
    }
    // The root folder's own row: its item is no entry of a listed folder.
    if (fSession && !InnermostOfClass<TWebDavEnumerator>(pObject)) {
      // Reached only when the innermost item is not a listed entry; a column root_value leaves
      // open still goes to the base service.
      if (auto value = root_value(pObject, metadata::ViewType(pColumn), fSession->RootItem()))
        return *value;
    }
  }
  return TBaseRemoteStorageService::GetValue(pObject, pColumn, pCacheable);
}

}  // namespace qor::enumerators
