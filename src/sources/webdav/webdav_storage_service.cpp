#include "sources/webdav/webdav_storage_service.hpp"

#include <array>
#include <mutex>

#include "enumerators/base_nested_hierarchical_enumerator.hpp"
#include "enumerators/remote_storage_service_registry.hpp"
#include "metadata/hash_utils.hpp"
#include "platform/temp_files.hpp"
#include "sources/webdav/webdav_enumerator.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

// The WebDAV item behind an object, also through wrapping enumerators (folder rows).
TWebDavEnumerator* webdav_item_of(IMetaDataFormatter& pObject) {
  IMetaDataFormatter* current = &pObject;
  while (current) {
    if (auto* item = dynamic_cast<TWebDavEnumerator*>(current)) return item;
    auto* nested = dynamic_cast<TBaseNestedHierarchicalEnumerator*>(current);
    current = nested ? nested->NestedEnumerator().get() : nullptr;
  }
  return nullptr;
}

// The content goes through an anonymous temporary file: files of any size, bounded memory.
TMetaDataValue content_hash(TWebDavEnumerator& pItem, metadata::THashType pType) {
  if (pItem.IsFolder()) return TMetaDataValue::Null();
  try {
    auto file = platform::TTempFile::Create(".webdav");
    if (!file) return TMetaDataValue::Null();
    pItem.ReadContent([&file](std::span<const std::uint8_t> pData) { return file->Write(pData).ok(); });
    if (!file->Rewind()) return TMetaDataValue::Null();
    metadata::THashUtils::TReadFunction read = [&file](std::span<std::uint8_t> pBuffer) {
      return file->Read(pBuffer);
    };
    std::array<std::uint8_t, 32> hash{};
    std::span<std::uint8_t> digest(hash.data(), metadata::THashUtils::HashSize(pType));
    metadata::THashUtils::Calculate(read, pType, 0, digest);
    return TMetaDataValue::FromString(metadata::THashUtils::ToString(digest));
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
        if (TWebDavEnumerator* item = webdav_item_of(pObject))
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
