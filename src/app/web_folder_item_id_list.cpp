#include "app/web_folder_item_id_list.hpp"

#include "sources/webdav/webdav_location.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::app {
namespace {

class TWebFolderItemIdList : public IQorItemIdList {
 public:
  explicit TWebFolderItemIdList(std::string pDisplayPath) : fDisplayPath(std::move(pDisplayPath)) {}
  bool IsFolder() const override { return true; }
  std::string DisplayPath() const override { return fDisplayPath; }

 private:
  std::string fDisplayPath;
};

}  // namespace

IQorItemIdListPtr ParseWebFolderArgument(const std::string& pArgument) {
  enumerators::TWebDavLocation location;
  if (!enumerators::TWebDavLocation::Parse(pArgument, location)) return nullptr;
  if (location.fHasUserInfo)
    throw ECommandLineParserCriticalException(
        "Credentials in a URL are not accepted: use /USERNAME and /PASSWORD.", 87);
  return std::make_shared<TWebFolderItemIdList>(pArgument);
}

}  // namespace qor::app
