#include "sources/webdav/webdav_storage_service.hpp"

#include <mutex>

#include "enumerators/base_nested_hierarchical_enumerator.hpp"
#include "enumerators/remote_storage_service_registry.hpp"
#include "metadata/hash_utils.hpp"
#include "sources/webdav/webdav_enumerator.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

// Hashed as it arrives: files of any size, bounded memory, one pass.
TMetaDataValue content_hash(TWebDavEnumerator& pItem, metadata::THashType pType) {
  if (pItem.IsFolder()) return TMetaDataValue::Null();
  try {
    metadata::THashStream digest(pType);
    // Nothing may be thrown through the transfer library: a failure refuses the body.
    pItem.ReadContent([&digest](std::span<const std::uint8_t> pData) {
      try {
        digest.Add(pData);
        return true;
      } catch (const EOSError&) {
        return false;
      }
    });
    return TMetaDataValue::FromString(digest.Finish());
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
