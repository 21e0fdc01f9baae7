#include "platform/file_io.hpp"

#include <utility>

namespace qor::platform {

// The owner of a read-only file, alike on both systems; opening and closing are each
// system's own (posix/, win32/).

TReadOnlyFile::TReadOnlyFile(TReadOnlyFile&& pOther) noexcept
    : fFd(std::exchange(pOther.fFd, -1)),
      fSize(pOther.fSize),
      fSizeUnknown(pOther.fSizeUnknown),
      fRestoreAccessTime(std::exchange(pOther.fRestoreAccessTime, false)),
      fAccessSec(pOther.fAccessSec),
      fAccessNsec(pOther.fAccessNsec) {}

TReadOnlyFile& TReadOnlyFile::operator=(TReadOnlyFile&& pOther) noexcept {
  if (this != &pOther) {
    close_handle();
    fFd = std::exchange(pOther.fFd, -1);
    fSize = pOther.fSize;
    fSizeUnknown = pOther.fSizeUnknown;
    fRestoreAccessTime = std::exchange(pOther.fRestoreAccessTime, false);
    fAccessSec = pOther.fAccessSec;
    fAccessNsec = pOther.fAccessNsec;
  }
  return *this;
}

TReadOnlyFile::~TReadOnlyFile() { close_handle(); }

}  // namespace qor::platform
