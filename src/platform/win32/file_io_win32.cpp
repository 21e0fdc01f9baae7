/*
 * Gives read-only file access and small whole-file helpers over Win32 handles. Open handles are
 * kept as integer descriptors through fd_of and handle_of, so TReadOnlyFile holds only an int and
 * a size. read_fully does every read, either sequentially or at an absolute offset. regular_size
 * rejects folders and non-disk handles before any content is touched. THandle closes its handle on
 * every early return unless release() hands it on.
 */
#include <algorithm>
#include <utility>

#include "platform/file_io.hpp"
#include "platform/files.hpp"
#include "platform/win32/handle_table.hpp"
#include "platform/win32/wide_text.hpp"

namespace qor::platform {
namespace {

using win32::fd_of;
using win32::handle_of;

// Other processes may keep reading, writing, deleting or renaming the file while it is open here.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct THandle {
  HANDLE fHandle = INVALID_HANDLE_VALUE;
  ~THandle() {
    if (fHandle != INVALID_HANDLE_VALUE) CloseHandle(fHandle);
  }
  // Gives up ownership, so the destructor no longer closes the handle.
  HANDLE release() { return std::exchange(fHandle, INVALID_HANDLE_VALUE); }
};

// Reads until the buffer is full or the end of the file; with pOffset from there.
Result<std::size_t> read_fully(HANDLE pHandle, std::span<std::uint8_t> pBuffer,
                               const std::uint64_t* pOffset) {
  std::size_t done = 0;
  while (done < pBuffer.size()) {
    // ReadFile takes a DWORD count, so each call reads at most 1 << 30 bytes.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(pBuffer.size() - done, 1u << 30));
    DWORD got = 0;
    OVERLAPPED at{};
    if (pOffset) {
      // Each chunk names its own absolute position, offset + done, split into low and high 32
      // bits. For example, 0x100000010 gives Offset 0x10 and OffsetHigh 1.
      std::uint64_t offset = *pOffset + done;
      at.Offset = static_cast<DWORD>(offset);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    }
    if (!ReadFile(pHandle, pBuffer.data() + done, chunk, &got, pOffset ? &at : nullptr)) {
      DWORD code = GetLastError();
      // For a positioned read, end of file stops the loop with what was read so far, just as a
      // zero count does for a sequential read.
      if (code == ERROR_HANDLE_EOF) break;
      return Result<std::size_t>::failure(code);
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

Result<std::uint64_t> regular_size(HANDLE pHandle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(pHandle, &info)) return win32::last_error<std::uint64_t>();
  // Only regular disk files have a size here. Folders, devices and pipes fail with
  // kErrorInvalidFunction.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return Result<std::uint64_t>::failure(kErrorInvalidFunction);
  if (GetFileType(pHandle) != FILE_TYPE_DISK)
    return Result<std::uint64_t>::failure(kErrorInvalidFunction);
  return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

}  // namespace

Result<TReadOnlyFile> TReadOnlyFile::Open(const std::string& pPath, bool pKeepLastAccessTime,
                                          bool pFollowLink) {
  return OpenAt(kCurrentFolderFd, pPath, pKeepLastAccessTime, pFollowLink);
}

Result<TReadOnlyFile> TReadOnlyFile::OpenAt(int pFolderFd, const std::string& pName,
                                            bool pKeepLastAccessTime, bool pFollowLink) {
  // Names under an open folder are joined to its remembered path; names relative to the current
  // folder get the long path form.
  std::wstring path =
      pFolderFd == kCurrentFolderFd ? win32::long_path(pName) : win32::path_at(pFolderFd, pName);
  DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS |
                (pFollowLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  THandle handle;
  bool keep_access = false;
  // Keeping the access time needs write-attribute access. When that open fails, the plain
  // read-only open below is tried and keep_access stays false.
  if (pKeepLastAccessTime) {
    handle.fHandle = CreateFileW(path.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, kShareAll,
                                 nullptr, OPEN_EXISTING, flags, nullptr);
    keep_access = handle.fHandle != INVALID_HANDLE_VALUE;
  }
  if (handle.fHandle == INVALID_HANDLE_VALUE)
    handle.fHandle =
        CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle.fHandle == INVALID_HANDLE_VALUE) return win32::last_error<TReadOnlyFile>();
  BY_HANDLE_FILE_INFORMATION info{};
  // A link opened without following yields a default TReadOnlyFile with no size taken. THandle
  // closes the handle on the way out.
  if (!pFollowLink && GetFileInformationByHandle(handle.fHandle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return TReadOnlyFile();  // a link: no content
  auto size = regular_size(handle.fHandle);
  if (!size) return Result<TReadOnlyFile>::failure(size.error());
  // Done only on a handle opened with FILE_WRITE_ATTRIBUTES, and only after the size check has
  // passed.
  if (keep_access) {
    // All ones: the reads through this handle leave the last-access time as it is.
    FILETIME keep{0xFFFFFFFF, 0xFFFFFFFF};
    SetFileTime(handle.fHandle, nullptr, &keep, nullptr);
  }
  TReadOnlyFile file;
  // The handle moves into the descriptor table. From here the file object owns it, and
  // close_handle closes it.
  file.fFd = fd_of(handle.release());
  file.fSize = *size;
  return file;
}

void TReadOnlyFile::close_handle() noexcept {
  if (fFd < 0) return;
  CloseHandle(handle_of(fFd));
  fFd = -1;
}

Result<std::size_t> TReadOnlyFile::Read(std::span<std::uint8_t> pBuffer) {
  // A file with no descriptor reads as 0 bytes, not as an error.
  if (fFd < 0) return std::size_t{0};
  return read_fully(handle_of(fFd), pBuffer, nullptr);
}

Result<std::size_t> TReadOnlyFile::ReadAt(std::uint64_t pOffset,
                                          std::span<std::uint8_t> pBuffer) const {
  if (fFd < 0) return std::size_t{0};
  return read_fully(handle_of(fFd), pBuffer, &pOffset);
}

Result<std::vector<std::uint8_t>> read_file_head(const std::string& pPath, std::size_t pMaxBytes) {
  using R = Result<std::vector<std::uint8_t>>;
  THandle handle;
  handle.fHandle = CreateFileW(win32::long_path(pPath).c_str(), GENERIC_READ, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle.fHandle == INVALID_HANDLE_VALUE) return win32::last_error<std::vector<std::uint8_t>>();
  auto size = regular_size(handle.fHandle);
  if (!size) return R::failure(size.error());
  // Reads at most pMaxBytes and never more than the file's size. A short read trims the vector to
  // the bytes actually read.
  std::vector<std::uint8_t> data(std::min<std::uint64_t>(pMaxBytes, *size));
  auto got = read_fully(handle.fHandle, data, nullptr);
  if (!got) return R::failure(got.error());
  data.resize(*got);
  return data;
}

Result<bool> overwrite_file_bytes(const std::string& pPath, std::uint64_t pOffset,
                                  std::span<const std::uint8_t> pBytes) {
  THandle handle;
  // Only readers may share the file while it is patched, so the open fails if another process
  // holds it for writing.
  handle.fHandle = CreateFileW(win32::long_path(pPath).c_str(), GENERIC_WRITE | GENERIC_READ,
                               FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle.fHandle == INVALID_HANDLE_VALUE) return win32::last_error<bool>();
  auto size = regular_size(handle.fHandle);
  if (!size) return Result<bool>::failure(size.error());
  // The range must lie inside the current size, so the file never grows. With size 100 and offset
  // 90, 10 bytes pass and 11 fail. The second test is written as a subtraction so that offset plus
  // length cannot overflow.
  if (pOffset > *size || pBytes.size() > *size - pOffset)
    return Result<bool>::failure(kErrorInvalidParameter);
  std::size_t done = 0;
  while (done < pBytes.size()) {
    OVERLAPPED at{};
    std::uint64_t offset = pOffset + done;
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(pBytes.size() - done, 1u << 30));
    // Each chunk goes to its own absolute offset through OVERLAPPED, in pieces of at most 1 << 30
    // bytes.
    if (!WriteFile(handle.fHandle, pBytes.data() + done, chunk, &written, &at) || written == 0)
      return win32::last_error<bool>();
    done += written;
  }
  // The data is flushed and the close is checked, so a late write error still reaches the caller
  // instead of being lost in the destructor.
  if (!FlushFileBuffers(handle.fHandle)) return win32::last_error<bool>();
  if (!CloseHandle(handle.release())) return win32::last_error<bool>();
  return true;
}

}  // namespace qor::platform
