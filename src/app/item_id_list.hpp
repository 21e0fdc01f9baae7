#pragma once
// A parsed shell namespace path (for example a portable-device path) that names no file or
// folder of the file system. The parser hands it to the program's item-id-list handler.
#include <functional>
#include <memory>
#include <string>

namespace qor::app {

class IQorItemIdList {
 public:
  virtual ~IQorItemIdList() = default;
  virtual bool IsFolder() const = 0;
  virtual std::string DisplayPath() const = 0;
};
using IQorItemIdListPtr = std::shared_ptr<IQorItemIdList>;

// Parses an argument into an item id list; nullptr when it names no shell item.
using TItemIdListParser = std::function<IQorItemIdListPtr(const std::string& pArgument)>;

// The program's parser: asks the sources that own a namespace of their own (portable
// devices) whether the argument names one of their folders.
IQorItemIdListPtr ParseShellNamespaceArgument(const std::string& pArgument);

}  // namespace qor::app
