#pragma once
// The file time type belongs to the platform layer; above it, it is known as a sysutils type.
#include "platform/file_time.hpp"

namespace qor::sysutils {

using platform::TQorFileTime;

}  // namespace qor::sysutils
