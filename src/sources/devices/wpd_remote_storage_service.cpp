/*
 * Answers column values for objects under the mtp prefix, in a read-only storage service. MD5 and
 * SHA-256 come from the content stream of the innermost TWPDEnumerator; link target, owner and
 * image index are always null; every other column goes to the base service. Registration runs once
 * per process.
 */
#include "sources/devices/wpd_remote_storage_service.hpp"

#include <mutex>

#include "enumerators/base_nested_hierarchical_enumerator.hpp"
#include "enumerators/remote_storage_service_registry.hpp"
#include "metadata/hash_utils.hpp"
#include "sources/devices/wpd_enumerator.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

using metadata::TViewType;

// Folders have no content, so their hash is null.
TMetaDataValue object_hash(TWPDEnumerator& pObject, metadata::THashType pType) {
  if (pObject.IsFolder()) return TMetaDataValue::Null();
  auto stream = pObject.OpenContentStream();
  std::string hash = metadata::THashUtils::HashText(
      [stream](std::span<std::uint8_t> pBuffer) { return stream->Read(pBuffer); }, pType);
  return hash.empty() ? TMetaDataValue::Null() : TMetaDataValue::FromString(hash);
}

}  // namespace

TWPDRemoteStorageService::TWPDRemoteStorageService(const std::string& pBasePath)
    : TReadOnlyRemoteStorageService(pBasePath, "Portable devices are listed read-only.") {}

void TWPDRemoteStorageService::RegisterServices() {
  static std::once_flag once;
  std::call_once(once, [] {
    TRemoteStorageServiceRegistry::Register(
        TWPDEnumerator::ProtocolPrefixOfClass(),
        [](const std::string& pBasePath) -> std::shared_ptr<IRemoteStorageService> {
          return std::make_shared<TWPDRemoteStorageService>(pBasePath);
        });
  });
}

TMetaDataValue TWPDRemoteStorageService::GetValue(IMetaDataFormatter& pObject,
                                                  const TShellColumnId& pColumn,
                                                  bool& pCacheable) {
  if (metadata::IsViewType(pColumn)) {
    switch (metadata::ViewType(pColumn)) {
      case TViewType::vt_LinkTarget:
      case TViewType::vt_Owner:
        return TMetaDataValue::Null();
      case TViewType::vt_MD5:
      case TViewType::vt_SHA256:
        // When the formatter holds no device enumerator, the hash is null.
        if (auto* object = InnermostOfClass<TWPDEnumerator>(pObject))
          return object_hash(*object, metadata::ViewType(pColumn) == TViewType::vt_MD5
                                          ? metadata::THashType::ht_md5
                                          : metadata::THashType::ht_sha256);
        return TMetaDataValue::Null();
      case TViewType::vt_ImageIndex:
        return TMetaDataValue::Null();
      default:
        break;
    }
  }
  // Other view types and all non-view columns go to the base service, which alone may change
  // pCacheable.
  return TBaseRemoteStorageService::GetValue(pObject, pColumn, pCacheable);
}

}  // namespace qor::enumerators
