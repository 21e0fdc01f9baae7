/*
 * Provides anonymous scratch files on POSIX. Create builds a template in the temporary folder, has
 * mkstemps fill in the random part and open the file, then removes the name at once, so only the
 * descriptor keeps the file alive. Write, Rewind and Read all work on that one descriptor and its
 * shared position: write everything first, rewind, then read it back. fSize counts the bytes
 * written. Moves hand the descriptor over and leave -1 behind, so exactly one object closes it.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/posix/fd_io.hpp"
#include "platform/temp_files.hpp"

namespace qor::platform {

// TMPDIR is used only when it holds an absolute path; an unset, empty or relative value falls back
// to "/tmp".
std::string TTempFile::TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  if (dir && *dir == '/') return dir;
  return "/tmp";
}

Result<TTempFile> TTempFile::Create(const std::string& pExtension) {
  std::string extension = pExtension;
  // An extension holding '/' or NUL is dropped entirely, so the name can never leave the temporary
  // folder or be cut short.
  if (extension.find('/') != std::string::npos || extension.find('\0') != std::string::npos)
    extension.clear();
  // "zip" becomes ".zip"; ".zip" is kept as is.
  if (!extension.empty() && extension.front() != '.') extension.insert(0, ".");
  std::string name = TempFolder();
  if (name.back() != '/') name += '/';
  name += "qor_XXXXXX" + extension;
  // mkstemps rewrites the X's in place, so the template must sit in a writable, NUL-terminated
  // buffer, not in the std::string.
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkstemps opens with O_EXCL and mode 0600: no other user can read or swap the file.
  int fd = ::mkstemps(buffer.data(), static_cast<int>(extension.size()));
  if (fd < 0) return Result<TTempFile>::failure(error_from_errno(errno, true));
  ::unlink(buffer.data());
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  TTempFile file;
  // The private default constructor leaves fSize at 0, which is the correct size for a freshly
  // created empty file.
  file.fFd = fd;
  return file;
}

// The source is left at -1, so its destructor does not close the descriptor now owned here.
TTempFile::TTempFile(TTempFile&& pOther) noexcept
    : fFd(std::exchange(pOther.fFd, -1)), fSize(pOther.fSize) {}

TTempFile& TTempFile::operator=(TTempFile&& pOther) noexcept {
  if (this != &pOther) {
    // The descriptor already held is closed before the other one is taken over; the self-check
    // keeps a self-move from closing its own file.
    if (fFd >= 0) ::close(fFd);
    fFd = std::exchange(pOther.fFd, -1);
    fSize = pOther.fSize;
  }
  return *this;
}

TTempFile::~TTempFile() {
  if (fFd >= 0) ::close(fFd);
}

Result<bool> TTempFile::Write(std::span<const std::uint8_t> pBytes) {
  std::size_t done = 0;
  // write may store fewer bytes than asked, so the loop resumes at the offset reached. A call
  // interrupted by a signal (EINTR) is simply retried.
  while (done < pBytes.size()) {
    ssize_t n = ::write(fFd, pBytes.data() + done, pBytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Result<bool>::failure(error_from_errno(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  // fSize grows only after a complete write. After a failure part-way through, the bytes already
  // written are not counted.
  fSize += done;
  return true;
}

Result<bool> TTempFile::Rewind() {
  if (::lseek(fFd, 0, SEEK_SET) < 0) return Result<bool>::failure(error_from_errno(errno));
  return true;
}

Result<std::size_t> TTempFile::Read(std::span<std::uint8_t> pBuffer) {
  return posix::read_fully(fFd, pBuffer);
}

}  // namespace qor::platform
