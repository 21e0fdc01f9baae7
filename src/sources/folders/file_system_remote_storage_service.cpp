/*
 * Serves the local file system as a remote storage service for the "file:" and "vdisk:" prefixes.
 * It answers columns partly itself, passes path-based ones to TFileMetaDataReader, and leaves the
 * rest to TBaseRemoteStorageService. Create must run before lookups through the registry, because
 * RegisterServices performs the one-time registration of the factory, the type-name resolver and
 * the metadata reader. Transfer and editing operations all raise ENotImplemented.
 */
#include "sources/folders/file_system_remote_storage_service.hpp"

#include <mutex>

#include "diagnostics/debug.hpp"
#include "enumerators/base_nested_hierarchical_enumerator.hpp"
#include "enumerators/remote_storage_service_registry.hpp"
#include "platform/files.hpp"
#include "platform/mime_types.hpp"
#include "platform/volumes.hpp"
#include "sources/folders/base_file_system_enumerator.hpp"
#include "sources/folders/file_meta_data_reader.hpp"
#include "sources/folders/volume_information_cache.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::metadata {

using enumerators::TRemoteStorageServiceRegistry;

namespace {

// Returns the object's formatted text for the given view type.
std::string formatted(IMetaDataFormatter& pObject, TViewType pKind) {
  return pObject.GetFormattedString(FromViewType(pKind));
}

[[noreturn]] void not_supported(const char* pOperation) {
  throw ENotImplemented(std::string("TFileSystemRemoteStorageService.") + pOperation +
                        " is not available in this build.");
}

}  // namespace

std::shared_ptr<TFileSystemRemoteStorageService> TFileSystemRemoteStorageService::Create(
    const std::string& pBasePath) {
  RegisterServices();
  return std::make_shared<TFileSystemRemoteStorageService>(pBasePath);
}

void TFileSystemRemoteStorageService::RegisterServices() {
  static std::once_flag once;
  // call_once keeps repeated Create calls from registering the factory and hooks again.
  std::call_once(once, [] {
    auto factory =
        [](const std::string& pBasePath) -> std::shared_ptr<enumerators::IRemoteStorageService> {
      return std::make_shared<TFileSystemRemoteStorageService>(pBasePath);
    };
    for (const char* prefix : {"file:", "vdisk:"})
      TRemoteStorageServiceRegistry::Register(prefix, factory);
    enumerators::SetFileTypeNameResolver(
        [](const std::string& pExtension) { return platform::file_type_description(pExtension); });
    // The pair supplies the value and its text form, both read through GetFileMetaData.
    enumerators::SetFileMetaDataReader(
        {[](const std::string& pPath, const TShellColumnId& pColumn) {
           return TFileMetaDataReader::GetFileMetaData(pPath, pColumn);
         },
         [](const std::string& pPath, const TShellColumnId& pColumn) {
           return TFileMetaDataReader::GetFileMetaData(pPath, pColumn).ToText();
         }});
  });
}

std::string TFileSystemRemoteStorageService::ErrorDisplayText(const EOSError& pError) {
  std::string text = pError.message();
  // An empty message is replaced by the system text, but only for codes above 1.
  if (text.empty() && pError.error_code() > 1) text = EOSError::system_text(pError.error_code());
  // Everything from "Path:" on is dropped, so "Denied. Path: /x" shows as "Denied. ".
  std::size_t cut = text.find("Path:");
  return cut == std::string::npos ? text : text.substr(0, cut);
}

TMetaDataValue TFileSystemRemoteStorageService::GetValue(IMetaDataFormatter& pObject,
                                                         const TShellColumnId& pColumn,
                                                         bool& pCacheable) {
  if (IsViewType(pColumn)) {
    switch (ViewType(pColumn)) {
      // Display paths equal the plain paths here.
      case TViewType::vt_PathDelimiter:
        return TMetaDataValue::FromString(std::string(1, platform::kPathDelimiter));
      case TViewType::vt_DisplayPath:
        return TMetaDataValue::FromString(formatted(pObject, TViewType::vt_FullPath));
      case TViewType::vt_DisplayPathWithoutName:
        return TMetaDataValue::FromString(formatted(pObject, TViewType::vt_PathWithoutName));
      case TViewType::vt_FullPath:
      case TViewType::vt_PathWithoutName:
      case TViewType::vt_FileType:
        return TBaseRemoteStorageService::GetValue(pObject, pColumn, pCacheable);
      case TViewType::vt_MD5:
      case TViewType::vt_SHA256:
        // Opened in the folder the walk holds open: the system does not walk the whole path
        // again for every file of a deep tree.
        if (auto* item =
                enumerators::InnermostOfClass<enumerators::TBaseFileSystemEnumerator>(pObject)) {
          // The hash reads the file by its name within the enumerator's open folder, or by its
          // full path when no folder is open.
          auto [folder_fd, name] = item->ItemLocation();
          return TFileMetaDataReader::FileHash(
              folder_fd, name, item->GetFullPath(),
              ViewType(pColumn) == TViewType::vt_MD5 ? THashType::ht_md5 : THashType::ht_sha256);
        }
        // Without a file-system enumerator in the chain, the hash columns fall through to the path
        // lookup below.
        break;
      default:
        break;
    }
  } else if (pColumn == VolumeRootColumn) {
    return TMetaDataValue::FromString(
        platform::volume_root_of(formatted(pObject, TViewType::vt_FullPath)));
  }
  TMetaDataValue value;
  try {
    value =
        TFileMetaDataReader::GetFileMetaData(formatted(pObject, TViewType::vt_FullPath), pColumn);
  } catch (const EOSError& e) {
    diagnostics::TDebug::Log(std::string("TFileSystemRemoteStorageService.GetValue: ") +
                             e.class_name() + ": " + e.message());
    value = TMetaDataValue::FromString(ErrorDisplayText(e));
  }
  // Free space changes over time, so it is never cached.
  if (pColumn == FreeSpaceColumn) pCacheable = false;
  // A Null from the reader lets the base service try the column.
  if (value.IsNull()) return TBaseRemoteStorageService::GetValue(pObject, pColumn, pCacheable);
  return value;
}

void TFileSystemRemoteStorageService::DoAuthenticate(const TURL& pURL) {
  // With no path there is no volume to wake.
  if (pURL.Path.empty()) return;
  // The readiness check only wakes the volume; its answer does not matter.
  try {
    (void)enumerators::TVolumeInformationCache::GetDriveInformation(
        platform::volume_root_of(pURL.Path))
        ->IsReady();
  } catch (const Exception&) {
  }
}

void TFileSystemRemoteStorageService::Delete(IMetaDataFormatter&, bool) { not_supported("Delete"); }
void TFileSystemRemoteStorageService::Upload(const std::string&, IMetaDataFormatter&) {
  not_supported("Upload");
}
void TFileSystemRemoteStorageService::Download(IMetaDataFormatter&, const std::string&) {
  not_supported("Download");
}
void TFileSystemRemoteStorageService::CreateFolder(const std::string&, const std::string&,
                                                   const std::string&) {
  not_supported("CreateFolder");
}
void TFileSystemRemoteStorageService::CopyFile(const std::string&, const std::string&) {
  not_supported("CopyFile");
}

}  // namespace qor::metadata
