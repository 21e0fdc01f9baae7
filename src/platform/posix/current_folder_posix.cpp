/*
 * Returns the process's working folder as a string.
 */
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/current_folder.hpp"

namespace qor::platform {

Result<std::string> GetCurrentFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
    if (errno != ERANGE) return Result<std::string>::failure(error_from_errno(errno));
    // ERANGE means the path did not fit, so the buffer grows 4096, 8192, 16384 until it does.
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace qor::platform
