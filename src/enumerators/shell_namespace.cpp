/*
 * Keeps the registered resolvers in one mutex-guarded list; a lookup asks each one in turn and
 * returns the first folder any of them gives.
 */
#include "enumerators/shell_namespace.hpp"

#include <mutex>
#include <vector>

namespace qor::enumerators {
namespace {

struct TResolvers {
  std::mutex fLock;
  std::vector<TShellNamespaceResolver> fList;
};

TResolvers& resolvers() {
  static TResolvers instance;
  return instance;
}

}  // namespace

void RegisterShellNamespaceResolver(TShellNamespaceResolver pResolver) {
  auto& r = resolvers();
  std::lock_guard guard(r.fLock);
  r.fList.push_back(std::move(pResolver));
}

std::optional<std::string> ResolveShellNamespaceFolder(const std::string& pArgument) {
  // The list is copied under the lock and the resolvers run outside it, so a resolver may register
  // another one without deadlock.
  std::vector<TShellNamespaceResolver> list;
  {
    auto& r = resolvers();
    std::lock_guard guard(r.fLock);
    list = r.fList;
  }
  for (const auto& resolver : list)
    if (auto folder = resolver(pArgument)) return folder;
  return std::nullopt;
}

}  // namespace qor::enumerators
