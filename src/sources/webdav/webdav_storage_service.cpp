#include "sources/webdav/webdav_storage_service.hpp"

#include <mutex>

#include "enumerators/base_nested_hierarchical_enumerator.hpp"
#include "enumerators/remote_storage_service_registry.hpp"
#include "metadata/hash_utils.hpp"
#include "platform/temp_files.hpp"
#include "sources/webdav/webdav_enumerator.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

// The content goes through an anonymous temporary file: files of any size, bounded memory.
TMetaDataValue content_hash(TWebDavEnumerator& pItem, metadata::THashType pType) {
  if (pItem.IsFolder()) return TMetaDataValue::Null();
  try {
    auto file = platform::TTempFile::Create(".webdav");
    if (!file) return TMetaDataValue::Null();
    pItem.ReadContent([&file](std::span<const std::uint8_t> pData) { return file->Write(pData).ok(); });
    if (!file->Rewind()) return TMetaDataValue::Null();
    return TMetaDataValue::FromString(metadata::THashUtils::Calculate(
        [&file](std::span<std::uint8_t> pBuffer) { return file->Read(pBuffer); }, pType));
  } catch (const EOSError&) {
    return TMetaDataValue::Null();
  }
}

}  // namespace

TWebDavStorageService::TWebDavStorageService(const std::string& pBasePath)
    : TReadOnlyRemoteStorageService(pBasePath, "WebDAV roots are listed read-only.") {}

void TWebDavStorageService::RegisterServices() {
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
  }
  return TBaseRemoteStorageService::GetValue(pObject, pColumn, pCacheable);
}

}  // namespace qor::enumerators
