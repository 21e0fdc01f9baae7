#include "sources/vdisk/virtual_disk_storage_service.hpp"

#include "enumerators/base_nested_hierarchical_enumerator.hpp"
#include "metadata/hash_utils.hpp"
#include "sources/vdisk/virtual_disk_folder_enumerator.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

TMetaDataValue content_hash(TVirtualDiskFolderEnumerator& pFile, metadata::THashType pType) {
  if (pFile.IsFolder()) return TMetaDataValue::Null();
  try {
    auto stream = pFile.OpenContentStream();
    std::string hash = metadata::THashUtils::HashText(
        [stream](std::span<std::uint8_t> pBuffer) { return stream->Read(pBuffer); }, pType);
    return hash.empty() ? TMetaDataValue::Null() : TMetaDataValue::FromString(hash);
  } catch (const EOSError&) {
    return TMetaDataValue::Null();
  }
}

}  // namespace

TVirtualDiskStorageService::TVirtualDiskStorageService(const std::string& pImagePath)
    : TReadOnlyRemoteStorageService(pImagePath, "Disk images are listed read-only.") {}

TMetaDataValue TVirtualDiskStorageService::GetValue(IMetaDataFormatter& pObject,
                                                    const TShellColumnId& pColumn,
                                                    bool& pCacheable) {
  if (metadata::IsViewType(pColumn)) {
    switch (metadata::ViewType(pColumn)) {
      case metadata::TViewType::vt_MD5:
      case metadata::TViewType::vt_SHA256: {
        auto* file = InnermostOfClass<TVirtualDiskFolderEnumerator>(pObject);
        if (!file) return TMetaDataValue::Null();
        return content_hash(*file, metadata::ViewType(pColumn) == metadata::TViewType::vt_MD5
                                       ? metadata::THashType::ht_md5
                                       : metadata::THashType::ht_sha256);
      }
      case metadata::TViewType::vt_ImageIndex:
        return TMetaDataValue::Null();
      default:
        break;
    }
  }
  return TBaseRemoteStorageService::GetValue(pObject, pColumn, pCacheable);
}

}  // namespace qor::enumerators
