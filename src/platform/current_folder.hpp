#pragma once
// The process's current working folder.
#include <string>

#include "platform/errors.hpp"

namespace qor::platform {

// Absolute path of the current folder, without a trailing delimiter (except the root).
Result<std::string> GetCurrentFolder();

}  // namespace qor::platform
