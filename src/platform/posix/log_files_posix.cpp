/*
 * Carries out the file work of a log writer on POSIX: checking, sizing, deleting, renaming,
 * copying and appending to files, and creating folders. It also reports the user's folders, a
 * system description, and the running program's name and command line. Each failing system call
 * becomes an ErrorCode through last_error, which reads errno at once, so it must run before any
 * other call can change errno. Descriptors are held by Fd, which closes them on scope exit. The
 * copy and append paths close explicitly at the end so that a failed close is still reported.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/log_files.hpp"

namespace qor::platform {
namespace {

// An fd closed on scope exit.
class Fd {
 public:
  explicit Fd(int pFd) : fFd(pFd) {}
  ~Fd() {
    if (fFd >= 0) ::close(fFd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fFd; }
  // Closes now and reports a failure of the close (delayed write errors of NFS and others).
  int close_now() {
    int rc = ::close(fFd);
    fFd = -1;
    return rc;
  }

 private:
  int fFd;
};

// On ENOENT, checks whether the parent folder exists, so a missing folder can be reported apart
// from a missing file. A bare name such as "app.log" has an empty parent and counts as a missing
// file.
ErrorCode last_error(const std::string& pPath) {
  int err = errno;
  bool folder_missing = false;
  if (err == ENOENT) {
    std::error_code ec;
    auto parent = std::filesystem::path(pPath).parent_path();
    folder_missing = !parent.empty() && !std::filesystem::exists(parent, ec);
  }
  return error_from_errno(err, folder_missing);
}

ErrorCode write_all(int pFd, const char* pData, std::size_t pSize, const std::string& pPath) {
  // write may accept only part of the buffer, so the loop advances past what was written and
  // retries after EINTR until every byte is out.
  while (pSize > 0) {
    ssize_t n = ::write(pFd, pData, pSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error(pPath);
    }
    pData += n;
    pSize -= static_cast<std::size_t>(n);
  }
  return kErrorSuccess;
}

}  // namespace

bool log_file_exists(const std::string& pPath) {
  struct stat st {};
  return ::stat(pPath.c_str(), &st) == 0;
}

Result<std::uint64_t> log_file_size(const std::string& pPath) {
  struct stat st {};
  if (::stat(pPath.c_str(), &st) != 0) return Result<std::uint64_t>::failure(last_error(pPath));
  return static_cast<std::uint64_t>(st.st_size);
}

// When unlink is refused, the delete is retried once, and only for a file lacking its owner write
// bit: the bit is added, then the file is unlinked. If that retry fails, the first error is
// returned.
ErrorCode delete_log_file(const std::string& pPath) {
  if (::unlink(pPath.c_str()) == 0) return kErrorSuccess;
  ErrorCode code = last_error(pPath);
  if (code != kErrorAccessDenied) return code;
  struct stat st {};
  if (::stat(pPath.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0 &&
      ::chmod(pPath.c_str(), st.st_mode | S_IWUSR) == 0 && ::unlink(pPath.c_str()) == 0)
    return kErrorSuccess;
  return code;
}

ErrorCode rename_log_file(const std::string& pFrom, const std::string& pTo) {
  return ::rename(pFrom.c_str(), pTo.c_str()) == 0 ? kErrorSuccess : last_error(pFrom);
}

ErrorCode copy_log_file(const std::string& pFrom, const std::string& pTo) {
  Fd in(::open(pFrom.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return last_error(pFrom);
  // O_EXCL makes the copy fail with an error when pTo already exists, rather than overwrite it.
  Fd out(::open(pTo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (out.get() < 0) return last_error(pTo);
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error(pFrom);
    }
    if (n == 0) break;
    ErrorCode code = write_all(out.get(), buf, static_cast<std::size_t>(n), pTo);
    if (code != kErrorSuccess) return code;
  }
  return out.close_now() == 0 ? kErrorSuccess : last_error(pTo);
}

ErrorCode create_log_folder(const std::string& pPath) {
  std::error_code ec;
  std::filesystem::create_directories(pPath, ec);
  if (!ec) return kErrorSuccess;
  // Puts the filesystem error back into errno so last_error can map it like any other system
  // failure.
  errno = ec.value();
  return last_error(pPath);
}

ErrorCode append_to_log_file(const std::string& pPath, const std::string& pText) {
  // A symbolic link in the last component is refused (ELOOP): whoever may put one into the
  // log folder must not make the program append to a file of its choice.
  Fd fd(::open(pPath.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (fd.get() < 0) return last_error(pPath);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return last_error(pPath);
  std::string data;
  // A file that is still empty after opening gets a UTF-8 byte-order mark before the first text,
  // so the mark appears only once, at the start.
  if (st.st_size == 0) data = "\xEF\xBB\xBF";
  data += pText;
  ErrorCode code = write_all(fd.get(), data.data(), data.size(), pPath);
  if (code != kErrorSuccess) return code;
  return fd.close_now() == 0 ? kErrorSuccess : last_error(pPath);
}

std::string absolute_log_path(const std::string& pPath) {
  std::filesystem::path path(pPath);
  if (path.is_relative()) {
    std::error_code ec;
    // If the current folder cannot be read, current_path returns an empty path and the result
    // stays relative.
    path = std::filesystem::current_path(ec) / path;
  }
  return path.lexically_normal().string();
}

namespace {
std::string home_folder() {
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? home : "/tmp";
}
}  // namespace

std::string documents_folder() {
  if (const char* xdg = std::getenv("XDG_DOCUMENTS_DIR"); xdg != nullptr && *xdg != '\0')
    return xdg;
  return home_folder() + "/Documents";
}

std::string desktop_folder() {
  if (const char* xdg = std::getenv("XDG_DESKTOP_DIR"); xdg != nullptr && *xdg != '\0') return xdg;
  return home_folder() + "/Desktop";
}

std::string os_description() {
  struct utsname name {};
  if (::uname(&name) != 0) return "Linux";
  return std::string(name.sysname) + " " + name.release + " (" + name.machine + ")";
}

std::string executable_name() {
  char buf[PATH_MAX];
  // readlink does not add a terminating NUL, so its length n bounds the string.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0) return "";
  return std::filesystem::path(std::string(buf, static_cast<std::size_t>(n))).stem().string();
}

std::string raw_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!raw.empty() && raw.back() == '\0') raw.pop_back();
  for (char& c : raw)
    if (c == '\0') c = ' ';
  return raw;
}

}  // namespace qor::platform
