#pragma once
// The shell-parsing step's answer for WebDAV roots: an "http://" or "https://" URL, or a
// WebDAV UNC form ("\\host@SSL\folder"), names a folder, as Windows' shell parse finds.
#include <string>

#include "app/item_id_list.hpp"

namespace qor::app {

// A folder item for a WebDAV root, or nullptr for any other argument. A URL with user
// information raises ECommandLineParserCriticalException (87) without repeating the URL:
// credentials come from /USERNAME and /PASSWORD, whose values are masked in messages.
IQorItemIdListPtr ParseWebFolderArgument(const std::string& pArgument);
// True for a WebDAV URL or UNC form: never a local path, even where such a file exists.
bool IsWebFolderArgument(const std::string& pArgument);
bool IsWebUrl(const std::string& pArgument);

}  // namespace qor::app
