#pragma once
// The name-to-factory registry behind GetRemoteStorageService: services register under
// "IRemoteStorageService" + protocol prefix and are built with the enumerated path.
#include <functional>
#include <memory>
#include <string>

#include "enumerators/enumerator_interfaces.hpp"

namespace qor::enumerators {

using TRemoteStorageServiceFactory =
    std::function<std::shared_ptr<IRemoteStorageService>(const std::string& pBasePath)>;

class TRemoteStorageServiceRegistry {
 public:
  inline static const std::string kNamePrefix = "IRemoteStorageService";
  // pProtocolPrefix such as "file:"; a second registration replaces the first.
  static void Register(const std::string& pProtocolPrefix, TRemoteStorageServiceFactory pFactory);
  static void Unregister(const std::string& pProtocolPrefix);
  // Null when nothing is registered for the prefix.
  static std::shared_ptr<IRemoteStorageService> Resolve(const std::string& pProtocolPrefix,
                                                        const std::string& pBasePath);
};

}  // namespace qor::enumerators
