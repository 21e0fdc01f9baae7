/*
 * One mutex guards one map of factories keyed by kNamePrefix plus the protocol prefix. Register
 * and Unregister edit the map under the lock, and Resolve copies a factory out of it.
 */
#include "enumerators/remote_storage_service_registry.hpp"

#include <map>
#include <mutex>

namespace qor::enumerators {
namespace {

// Function-local statics are built on first use, so registrations made from other units' static
// initializers find them ready.
std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, TRemoteStorageServiceFactory>& registry() {
  static std::map<std::string, TRemoteStorageServiceFactory> r;
  return r;
}

}  // namespace

void TRemoteStorageServiceRegistry::Register(const std::string& pProtocolPrefix,
                                             TRemoteStorageServiceFactory pFactory) {
  std::lock_guard lock(registry_mutex());
  registry()[kNamePrefix + pProtocolPrefix] = std::move(pFactory);
}

void TRemoteStorageServiceRegistry::Unregister(const std::string& pProtocolPrefix) {
  std::lock_guard lock(registry_mutex());
  registry().erase(kNamePrefix + pProtocolPrefix);
}

std::shared_ptr<IRemoteStorageService> TRemoteStorageServiceRegistry::Resolve(
    const std::string& pProtocolPrefix, const std::string& pBasePath) {
  // The factory is copied under the lock and called outside it, so a factory may use the registry
  // itself without deadlock. An empty factory also yields null.
  TRemoteStorageServiceFactory factory;
  {
    std::lock_guard lock(registry_mutex());
    auto it = registry().find(kNamePrefix + pProtocolPrefix);
    if (it == registry().end()) return nullptr;
    factory = it->second;
  }
  return factory ? factory(pBasePath) : nullptr;
}

}  // namespace qor::enumerators
