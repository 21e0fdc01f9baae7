#pragma once
// The storage service of a WebDAV root: the values of its items that need content (hashes,
// read through GET) or come from the item alone. The listing changes nothing on the server.
#include <memory>
#include <string>

#include "metadata/base_remote_storage_service.hpp"

namespace qor::enumerators {

class TWebDavStorageService : public metadata::TReadOnlyRemoteStorageService {
 public:
  explicit TWebDavStorageService(const std::string& pBasePath,
                                 std::shared_ptr<class TWebDavSession> pSession = nullptr);

  // Registers the service under "webdav:".
  static void RegisterServices();

  TMetaDataValue GetValue(IMetaDataFormatter& pObject, const TShellColumnId& pColumn,
                          bool& pCacheable) override;

 protected:
  // The first request authenticates.
  void DoAuthenticate(const metadata::TURL&) override {}

 private:
  std::shared_ptr<TWebDavSession> fSession;
};

}  // namespace qor::enumerators
