/*
 * Holds one process-wide provider behind a mutex. Get hands out a shared_ptr copy that outlives
 * any later replacement.
 */
#include "app/crypt_provider.hpp"

#include <mutex>

namespace qor::app {

namespace {
std::mutex gLock;
ICryptProviderPtr gProvider;
}  // namespace

void TCryptProviders::Register(ICryptProviderPtr pProvider) {
  std::lock_guard lock(gLock);
  gProvider = std::move(pProvider);
}

ICryptProviderPtr TCryptProviders::Get() {
  std::lock_guard lock(gLock);
  return gProvider;
}

}  // namespace qor::app
