#include "app/item_id_list.hpp"

#include "enumerators/shell_namespace.hpp"
#include "sources/sources.hpp"

namespace qor::app {
namespace {

// A folder of a source's namespace, listed under the path the source gave for it.
class TNamespaceFolder : public IQorItemIdList {
 public:
  explicit TNamespaceFolder(std::string pDisplayPath) : fDisplayPath(std::move(pDisplayPath)) {}
  bool IsFolder() const override { return true; }
  std::string DisplayPath() const override { return fDisplayPath; }

 private:
  std::string fDisplayPath;
};

}  // namespace

IQorItemIdListPtr ParseShellNamespaceArgument(const std::string& pArgument) {
  sources::RegisterSources();
  if (auto folder = enumerators::ResolveShellNamespaceFolder(pArgument))
    return std::make_shared<TNamespaceFolder>(*folder);
  return nullptr;
}

}  // namespace qor::app
