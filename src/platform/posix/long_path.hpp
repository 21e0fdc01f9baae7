#pragma once
// Paths of any length for the calls that name an item by path. A path the system refuses in
// one piece (PATH_MAX bytes and more) is split: its folder is reached a stretch of components
// at a time, each opened relative to the one before, and the call names the last component
// relative to that folder, as the walk itself does. Short paths pass through untouched.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files.hpp"

namespace qor::platform::posix {

class TAtPath {
 public:
  // pDirFd/pName as an *at call takes them (kCurrentFolderFd is AT_FDCWD).
  TAtPath(int pDirFd, const std::string& pName) : fDirFd(pDirFd), fName(pName.c_str()) {
    if (pName.size() >= PATH_MAX - 1) Split(pName);
  }
  TAtPath(const TAtPath&) = delete;
  TAtPath& operator=(const TAtPath&) = delete;

  // The errno of reaching the folder of a long path; 0 when it can be named.
  int error() const { return fError; }
  int dir() const { return fDirFd; }
  const char* name() const { return fName; }
  // The item as a short path for the calls that take no folder descriptor (xattrs, ACLs).
  std::string path() const {
    if (fDirFd == kCurrentFolderFd || fName[0] == '/') return fName;
    return "/proc/self/fd/" + std::to_string(fDirFd) + "/" + fName;
  }

 private:
  void Split(const std::string& pPath) {
    std::size_t end = pPath.size();
    while (end > 1 && pPath[end - 1] == '/') --end;
    const std::size_t last = pPath.rfind('/', end - 1);
    if (last == std::string::npos) return;  // one component: the system's own answer
    fRest.assign(pPath, last + 1, end - last - 1);
    // The folder part, a stretch shorter than PATH_MAX at a time (a stretch ends at a "/").
    std::size_t pos = 0;
    int at = fDirFd;  // an absolute stretch ignores it
    while (pos < last + 1) {
      std::size_t stop = last + 1;
      if (stop - pos >= PATH_MAX - 1) {
        stop = pPath.rfind('/', pos + PATH_MAX - 2);
        if (stop == std::string::npos || stop < pos) {
          fError = ENAMETOOLONG;  // one name longer than PATH_MAX: no system takes it
          return;
        }
        ++stop;
      }
      std::string stretch = pPath.substr(pos, stop - pos);
      int fd = ::openat(at, stretch.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) {
        fError = errno;
        return;
      }
      fFolder = TFileDescriptor(fd);
      at = fd;
      pos = stop;
    }
    fDirFd = fFolder.get();
    fName = fRest.c_str();
  }

  int fDirFd;
  const char* fName;
  std::string fRest;
  TFileDescriptor fFolder;
  int fError = 0;
};

}  // namespace qor::platform::posix
