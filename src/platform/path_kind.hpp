#pragma once
// What a path names, following symbolic links (a link to a folder counts as a folder).
#include <string>

namespace qor::platform {

enum class TPathKind { pkMissing, pkFolder, pkFile };

// pkMissing also when the path cannot be examined.
TPathKind path_kind(const std::string& pPath);

}  // namespace qor::platform
