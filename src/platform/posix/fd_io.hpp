#pragma once
// Descriptor helpers shared by the POSIX file facades.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "platform/errors.hpp"

namespace qor::platform::posix {

// Reads until the buffer is full or the end of the file; EINTR is retried.
inline Result<std::size_t> read_fully(int pFd, std::span<std::uint8_t> pBuffer) {
  std::size_t done = 0;
  while (done < pBuffer.size()) {
    ssize_t n = ::read(pFd, pBuffer.data() + done, pBuffer.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Result<std::size_t>::failure(error_from_errno(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace qor::platform::posix
