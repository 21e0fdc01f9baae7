#include "platform/files.hpp"

namespace qor::platform {

// The owners of descriptors and folder streams, alike on both systems; opening, reading and
// closing are each system's own (posix/, win32/).

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& pOther) noexcept {
  if (this != &pOther) {
    Close();
    fFd = pOther.fFd;
    pOther.fFd = -1;
  }
  return *this;
}

TDirStream::TDirStream(TDirStream&& pOther) noexcept : fDir(pOther.fDir) { pOther.fDir = nullptr; }

TDirStream& TDirStream::operator=(TDirStream&& pOther) noexcept {
  if (this != &pOther) {
    Close();
    fDir = pOther.fDir;
    pOther.fDir = nullptr;
  }
  return *this;
}

}  // namespace qor::platform
