#pragma once
// Reading and patching file content. Reading never changes a file's last-access time when
// the caller asks so, and never blocks on FIFOs or devices: only regular files are opened.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.hpp"

namespace qor::platform {

// A regular file opened read-only for sequential reading. A symbolic link is opened as
// the link itself, which has no content (size 0), like a reparse point opened as such.
class TReadOnlyFile {
 public:
  // kErrorInvalidFunction for anything but a regular file or a symbolic link. With
  // pFollowLink a symbolic link opens the file it points to.
  static Result<TReadOnlyFile> Open(const std::string& pPath, bool pKeepLastAccessTime,
                                    bool pFollowLink = false);
  // The same for pName in the folder open as pFolderFd (kCurrentFolderFd: pName is a path),
  // so that a deep walk does not make the system walk the whole path again per file.
  static Result<TReadOnlyFile> OpenAt(int pFolderFd, const std::string& pName,
                                      bool pKeepLastAccessTime, bool pFollowLink = false);

  TReadOnlyFile(TReadOnlyFile&& pOther) noexcept;
  TReadOnlyFile& operator=(TReadOnlyFile&& pOther) noexcept;
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;
  ~TReadOnlyFile();

  // The size when opened.
  std::uint64_t Size() const { return fSize; }
  // The file says size 0 on a file system whose files have content all the same, possibly
  // without end (proc, sysfs, debugfs, tracefs; the type is asked once per volume).
  bool SizeUnknown() const { return fSizeUnknown; }
  // Fills the buffer as far as the file goes; 0 at the end.
  Result<std::size_t> Read(std::span<std::uint8_t> pBuffer);
  // Fills the buffer from pOffset as far as the file goes, without moving the read position;
  // safe from several threads at once.
  Result<std::size_t> ReadAt(std::uint64_t pOffset, std::span<std::uint8_t> pBuffer) const;

 private:
  TReadOnlyFile() = default;
  void close_handle() noexcept;

  int fFd = -1;
  std::uint64_t fSize = 0;
  bool fSizeUnknown = false;
  bool fRestoreAccessTime = false;
  std::int64_t fAccessSec = 0;
  std::int64_t fAccessNsec = 0;
};

// Up to pMaxBytes bytes from the start of a regular file.
Result<std::vector<std::uint8_t>> read_file_head(const std::string& pPath, std::size_t pMaxBytes);

// Overwrites bytes at an offset of an existing regular file in place; the file keeps its size
// and every other byte. Fails with kErrorInvalidParameter when the range lies beyond the end.
Result<bool> overwrite_file_bytes(const std::string& pPath, std::uint64_t pOffset,
                                  std::span<const std::uint8_t> pBytes);

}  // namespace qor::platform
