#include "platform/files.hpp"

namespace qor::platform {

// The owner of a folder stream, alike on both systems; opening, reading and closing are each
// system's own (posix/, win32/).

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
