#pragma once
// Descriptor helpers shared by the POSIX file facades.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/errors.hpp"

namespace qor::platform::posix {

// Reads until the buffer is full or the end of the file; EINTR is retried. With pOffset the
// bytes from there (pread: the descriptor's position stays, several threads may read at once).
inline Result<std::size_t> read_fully(int pFd, std::span<std::uint8_t> pBuffer,
                                      std::optional<std::uint64_t> pOffset = std::nullopt) {
  std::size_t done = 0;
  while (done < pBuffer.size()) {
    ssize_t n = pOffset ? ::pread(pFd, pBuffer.data() + done, pBuffer.size() - done,
                                  static_cast<off_t>(*pOffset + done))
                        : ::read(pFd, pBuffer.data() + done, pBuffer.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The files are read without waiting: one that has no data yet although it is no FIFO
      // (/proc/kmsg, a trace pipe) streams like a device and is refused as one, where a
      // waiting read would stop the walk until the kernel writes more.
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        return Result<std::size_t>::failure(kErrorInvalidFunction);
      return Result<std::size_t>::failure(error_from_errno(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace qor::platform::posix
