#pragma once
// The display text of a Windows error code.
#include <string>

#include "platform/errors.hpp"

namespace qor::metadata {

// The system's message for the code, or "Error Code 0x" and eight hexadecimal digits.
inline std::string ErrorText(platform::ErrorCode pCode) { return platform::error_text(pCode); }

}  // namespace qor::metadata
