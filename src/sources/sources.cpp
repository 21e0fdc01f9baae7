#include "sources/sources.hpp"

#include <mutex>

#include "enumerators/hierarchical_enumerator_factory.hpp"
#include "sources/devices/wpd_enumerator.hpp"
#include "sources/folders/file_system_enumerator.hpp"
#include "sources/folders/file_system_remote_storage_service.hpp"
#include "sources/folders/nt_api_enumerator.hpp"
#include "sources/vdisk/virtual_disk_enumerator.hpp"
#include "sources/webdav/webdav_enumerator.hpp"
#include "sources/webdav/webdav_storage_service.hpp"
#include "sources/zip/zip_enumerator.hpp"

namespace qor::sources {

using enumerators::THierarchicalEnumeratorFactory;

void RegisterSources() {
  static std::once_flag once;
  std::call_once(once, [] {
    // One line per source; true puts the class in front, so the last such line is asked
    // first. ZIP, WebDAV and disk images come before the folders: neither an archive or image
    // path nor a WebDAV UNC form ("//host@SSL/dir") may reach the folder classes. Devices come
    // first: a device path is relative and would reach the folder classes; they turn down
    // absolute paths without asking for devices. The legacy folder class is the fallback.
    THierarchicalEnumeratorFactory::SetBuiltInClasses({
        {{"TNTApiEnumerator", "file:", &enumerators::TCustomNTApiEnumerator::CreateForPath}, true},
        {enumerators::TVirtualDiskEnumerator::EnumeratorClass(), true},
        {enumerators::TWebDavEnumerator::EnumeratorClass(), true},
        {enumerators::TZipEnumerator::EnumeratorClass(), true},
        {enumerators::TWPDEnumerator::EnumeratorClass(), true},
        {{"TFileSystemEnumerator", "file:", &enumerators::TCustomFileSystemEnumerator::CreateForPath},
         false},
    });
    metadata::TFileSystemRemoteStorageService::RegisterServices();
    enumerators::TWPDEnumerator::RegisterServices();
    enumerators::TWebDavStorageService::RegisterServices();
  });
}

}  // namespace qor::sources
