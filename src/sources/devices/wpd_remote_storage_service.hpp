#pragma once
// The storage service of a device root: hashes from the object's content stream; owners and
// link targets do not exist on a device. Devices are only read.
#include <string>

#include "metadata/base_remote_storage_service.hpp"

namespace qor::enumerators {

class TWPDRemoteStorageService : public metadata::TReadOnlyRemoteStorageService {
 public:
  explicit TWPDRemoteStorageService(const std::string& pBasePath);

  // Registers the service under the enumerator's protocol prefix (once).
  static void RegisterServices();

  TMetaDataValue GetValue(IMetaDataFormatter& pObject, const TShellColumnId& pColumn,
                          bool& pCacheable) override;

 protected:
  // The device was opened by the enumerator; there is no logon.
  void DoAuthenticate(const metadata::TURL&) override {}
};

}  // namespace qor::enumerators
