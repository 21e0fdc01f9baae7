#include "app/web_folder_item_id_list.hpp"

#include "sources/webdav/webdav_location.hpp"
#include "sysutils/command_line.hpp"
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

bool IsWebUrl(const std::string& pArgument) {
  const std::string_view text(pArgument);
  return sysutils::SameText(text.substr(0, 7), "http://") ||
         sysutils::SameText(text.substr(0, 8), "https://");
}

bool IsWebFolderArgument(const std::string& pArgument) {
  enumerators::TWebDavLocation location;
  return enumerators::TWebDavLocation::Parse(pArgument, location);
}

IQorItemIdListPtr ParseWebFolderArgument(const std::string& pArgument) {
  enumerators::TWebDavLocation location;
  if (!enumerators::TWebDavLocation::Parse(pArgument, location)) return nullptr;
  if (location.fHasUserInfo)
    throw ECommandLineParserCriticalException(
        "Credentials in a URL are not accepted: use /USERNAME and /PASSWORD.", 87);
  // A UNC form with a wildcard ("\\host@8080\dav\*.bin") goes on as its URL, whose "/"
  // the walk splits the wildcard part at.
  // In a URL "?" starts the query, which names no other folder: it is cut off.
  std::string path = pArgument;
  if (IsWebUrl(pArgument)) {
    path = path.substr(0, path.find_first_of("?#"));
  } else if (pArgument.find_first_of("*?") != std::string::npos) {
    path = location.DisplayPath();
    if (path.ends_with('/') && !pArgument.ends_with('/') && !pArgument.ends_with('\\'))
      path.pop_back();
  }
  return std::make_shared<TWebFolderItemIdList>(path);
}

}  // namespace qor::app
