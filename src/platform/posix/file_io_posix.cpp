/*
 * Opens files for reading during a walk, and reads, heads or overwrites their bytes through
 * descriptors. TReadOnlyFile::OpenAt opens without following links and without waiting, refuses
 * anything but regular files, and marks size-0 files on proc, sysfs, debugfs or tracefs as of
 * unknown size. It also records the access time whenever close_handle must put it back. Reads go
 * through posix::read_fully, and ReadAt uses pread so concurrent readers do not share a position.
 * TFd closes a descriptor on every early return until release() hands it on.
 */
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/file_io.hpp"
#include "platform/posix/fd_io.hpp"
#include "platform/posix/long_path.hpp"

namespace qor::platform {
namespace {

// Owns a descriptor until release(), which returns it and leaves -1 so the destructor closes
// nothing.
class TFd {
 public:
  explicit TFd(int pFd) : fFd(pFd) {}
  ~TFd() {
    if (fFd >= 0) ::close(fFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return fFd; }
  int release() { return std::exchange(fFd, -1); }

 private:
  int fFd;
};

// O_NONBLOCK keeps the open of a FIFO without writer from hanging, and the reads of a regular
// file that streams (/proc/kmsg) from waiting; on other regular files it changes nothing.
// O_NOFOLLOW opens a symbolic link as itself (it fails with ELOOP, which the caller turns
// into "no content").
constexpr off_t kSequentialHintSize = 1 << 20;

// The flags described above; open_read may remove O_NOFOLLOW and add O_NOATIME.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

// Retries only on EINTR, leaving errno from the last attempt for the caller to inspect.
int open_read(const posix::TAtPath& pPath, bool pNoAccessTime, bool pFollowLink) {
  int flags = pFollowLink ? kReadFlags & ~O_NOFOLLOW : kReadFlags;
  int fd;
  do {
    fd = ::openat(pPath.dir(), pPath.name(), flags | (pNoAccessTime ? O_NOATIME : 0));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Files of these say size 0 and have content: generated on reading, some without end
// (/proc/<pid>/task/<tid>/pagemap reads as zeros for hundreds of GiB).
bool on_pseudo_file_system(int pFd, dev_t pDevice) {
  static std::mutex lock;
  // Cached per device, so fstatfs runs once per volume; the mutex guards the map across threads.
  static std::unordered_map<dev_t, bool> known;  // per volume
  std::lock_guard guard(lock);
  if (auto found = known.find(pDevice); found != known.end()) return found->second;
  struct statfs fs {};
  // A failed fstatfs is not cached, so that device is asked again next time.
  if (::fstatfs(pFd, &fs) != 0) return false;
  constexpr std::array<decltype(fs.f_type), 4> kPseudo = {PROC_SUPER_MAGIC, SYSFS_MAGIC,
                                                          DEBUGFS_MAGIC, TRACEFS_MAGIC};
  const bool pseudo = std::find(kPseudo.begin(), kPseudo.end(), fs.f_type) != kPseudo.end();
  known.emplace(pDevice, pseudo);
  return pseudo;
}

}  // namespace

Result<TReadOnlyFile> TReadOnlyFile::Open(const std::string& pPath, bool pKeepLastAccessTime,
                                          bool pFollowLink) {
  return OpenAt(kCurrentFolderFd, pPath, pKeepLastAccessTime, pFollowLink);
}

Result<TReadOnlyFile> TReadOnlyFile::OpenAt(int pFolderFd, const std::string& pName,
                                            bool pKeepLastAccessTime, bool pFollowLink) {
  // Tracks whether O_NOATIME is actually in use; it drops to false after the EPERM retry.
  bool no_atime = pKeepLastAccessTime;
  posix::TAtPath at(pFolderFd, pName);
  if (at.error()) return Result<TReadOnlyFile>::failure(error_from_errno(at.error()));
  int fd = open_read(at, no_atime, pFollowLink);
  // O_NOATIME is only allowed to the file's owner (or with CAP_FOWNER).
  if (fd < 0 && errno == EPERM && no_atime) {
    no_atime = false;
    fd = open_read(at, false, pFollowLink);
  }
  if (fd < 0) {
    int err = errno;
    struct stat st {};
    // A link is confirmed by lstat before ELOOP is turned into an empty file, since ELOOP can also
    // come from a loop in the folders of the path.
    if (err == ELOOP && ::fstatat(at.dir(), at.name(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
      return TReadOnlyFile();  // a link: no content
    return Result<TReadOnlyFile>::failure(error_from_errno(err));
  }
  TFd guard(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Result<TReadOnlyFile>::failure(error_from_errno(errno));
  // Folders, devices, FIFOs and sockets are refused after opening; O_NONBLOCK kept the open itself
  // from hanging.
  if (!S_ISREG(st.st_mode)) return Result<TReadOnlyFile>::failure(kErrorInvalidFunction);
  // The kernel's default read-ahead already covers small files: the hint pays only on big ones.
  if (st.st_size >= kSequentialHintSize) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  TReadOnlyFile file;
  file.fFd = guard.release();
  file.fSize = static_cast<std::uint64_t>(st.st_size);
  // Only a size of 0 on a pseudo file system counts as unknown; a regular empty file elsewhere
  // keeps size 0.
  file.fSizeUnknown = st.st_size == 0 && on_pseudo_file_system(fd, st.st_dev);
  // The access time is saved only when it had to be kept but O_NOATIME was refused.
  if (pKeepLastAccessTime && !no_atime) {
    file.fRestoreAccessTime = true;
    file.fAccessSec = st.st_atim.tv_sec;
    file.fAccessNsec = st.st_atim.tv_nsec;
  }
  return file;
}

// Safe to call twice, because fFd becomes -1 after the first call.
void TReadOnlyFile::close_handle() noexcept {
  if (fFd < 0) return;
  if (fRestoreAccessTime) {
    // Without O_NOATIME the read may have moved the access time: put it back.
    timespec times[2];
    times[0].tv_sec = static_cast<time_t>(fAccessSec);
    times[0].tv_nsec = static_cast<long>(fAccessNsec);
    times[1].tv_sec = 0;
    // UTIME_OMIT leaves the modification time as it is, so only the access time is reset. Errors
    // from futimens are ignored.
    times[1].tv_nsec = UTIME_OMIT;
    ::futimens(fFd, times);
  }
  ::close(fFd);
  fFd = -1;
}

Result<std::size_t> TReadOnlyFile::Read(std::span<std::uint8_t> pBuffer) {
  // A link opened as an empty file has no descriptor and reads 0 bytes.
  if (fFd < 0) return std::size_t{0};
  return posix::read_fully(fFd, pBuffer);
}

Result<std::size_t> TReadOnlyFile::ReadAt(std::uint64_t pOffset,
                                          std::span<std::uint8_t> pBuffer) const {
  if (fFd < 0) return std::size_t{0};
  return posix::read_fully(fFd, pBuffer, pOffset);
}

// Unlike OpenAt, this open follows links and does not ask for O_NOATIME.
Result<std::vector<std::uint8_t>> read_file_head(const std::string& pPath, std::size_t pMaxBytes) {
  int fd;
  posix::TAtPath at(kCurrentFolderFd, pPath);
  if (at.error()) return Result<std::vector<std::uint8_t>>::failure(error_from_errno(at.error()));
  do {
    fd = ::openat(at.dir(), at.name(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Result<std::vector<std::uint8_t>>::failure(error_from_errno(errno));
  TFd guard(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return Result<std::vector<std::uint8_t>>::failure(error_from_errno(errno));
  if (!S_ISREG(st.st_mode))
    return Result<std::vector<std::uint8_t>>::failure(kErrorInvalidFunction);
  // Capped at both the limit and the stat size: a 100-byte file with pMaxBytes 4096 allocates 100.
  // A pseudo file reporting size 0 gives an empty result.
  std::vector<std::uint8_t> data(
      std::min<std::uint64_t>(pMaxBytes, static_cast<std::uint64_t>(st.st_size)));
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Result<std::vector<std::uint8_t>>::failure(error_from_errno(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Shrinks the buffer when the file got shorter between the stat and the reads.
  data.resize(done);
  return data;
}

Result<bool> overwrite_file_bytes(const std::string& pPath, std::uint64_t pOffset,
                                  std::span<const std::uint8_t> pBytes) {
  int fd;
  do {
    fd = ::open(pPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Result<bool>::failure(error_from_errno(errno));
  TFd guard(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Result<bool>::failure(error_from_errno(errno));
  if (!S_ISREG(st.st_mode)) return Result<bool>::failure(kErrorInvalidFunction);
  // Writes may only replace existing bytes. On a 100-byte file, offset 90 accepts 10 bytes and
  // refuses 11. The subtraction runs only after pOffset has been checked against the size, so it
  // cannot wrap.
  if (pOffset > static_cast<std::uint64_t>(st.st_size) ||
      pBytes.size() > static_cast<std::uint64_t>(st.st_size) - pOffset)
    return Result<bool>::failure(kErrorInvalidParameter);
  std::size_t done = 0;
  while (done < pBytes.size()) {
    ssize_t n = ::pwrite(fd, pBytes.data() + done, pBytes.size() - done,
                         static_cast<off_t>(pOffset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Result<bool>::failure(error_from_errno(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  // The bytes reach the disk before success is reported.
  if (::fsync(fd) != 0) return Result<bool>::failure(error_from_errno(errno));
  // The descriptor is released first so the guard does not close it again, and an error from close
  // is still reported.
  int fd_to_close = guard.release();
  if (::close(fd_to_close) != 0) return Result<bool>::failure(error_from_errno(errno));
  return true;
}

}  // namespace qor::platform
