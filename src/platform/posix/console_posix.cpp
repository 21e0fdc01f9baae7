/*
 * Handles the standard streams for a console program. It holds closed descriptors 0 to 2 with
 * /dev/null placeholders, answers whether output goes to a terminal, how wide it is, whether
 * stdout and stderr reach the same file and which path a stream writes to, writes complete
 * buffers, and ends the process. reserve_closed_streams records which streams it filled in
 * g_closed_at_start, and stream_target reads that record, so it has to run before anything else
 * opens files.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/console.hpp"

namespace qor::platform {
namespace {
// Any stream other than Output is treated as standard error.
int fd_of(TStdStream pStream) {
  return pStream == TStdStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}
// Indexed by descriptor number 0, 1 or 2.
bool g_closed_at_start[3] = {false, false, false};
}  // namespace

void reserve_closed_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // Only EBADF marks a descriptor as not open; any other fcntl failure leaves it alone.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // A placeholder holds the number, so that no file the walk opens becomes "standard
    // output"; it is open the wrong way round, so reads and writes still fail.
    int placeholder = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (placeholder < 0) continue;
    // open returns the lowest free number, which is normally fd itself; otherwise dup2 moves it
    // there.
    if (placeholder != fd) {
      ::dup2(placeholder, fd);
      ::close(placeholder);
    }
    g_closed_at_start[fd] = true;
  }
}

bool stream_is_console(TStdStream pStream) { return isatty(fd_of(pStream)) == 1; }

std::size_t console_columns(TStdStream pStream) {
  struct winsize size {};
  if (ioctl(fd_of(pStream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool streams_share_file() {
  struct stat out {};
  struct stat err {};
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

std::string stream_target(TStdStream pStream) {
  // A reserved stream would otherwise report the /dev/null placeholder as its target.
  if (g_closed_at_start[fd_of(pStream)]) return "";
  std::string link = "/proc/self/fd/" + std::to_string(fd_of(pStream));
  char buf[PATH_MAX];
  ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  // readlink does not add a terminator, so the returned length bounds the string.
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

Result<bool> write_stream(TStdStream pStream, std::string_view pBytes) {
  int fd = fd_of(pStream);
  while (!pBytes.empty()) {
    ssize_t n = ::write(fd, pBytes.data(), pBytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Result<bool>::failure(error_from_errno(errno));
    }
    // A write that accepts nothing would otherwise loop forever.
    if (n == 0) return Result<bool>::failure(kErrorIoDevice);
    pBytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// With SIGPIPE ignored, writing to a closed pipe fails with EPIPE, which write_stream returns,
// instead of killing the process.
void ignore_broken_pipe_signal() { signal(SIGPIPE, SIG_IGN); }

// _exit skips atexit handlers, static destructors and stdio flushing.
void exit_process_now(int pExitCode) { _exit(pExitCode); }

}  // namespace qor::platform
