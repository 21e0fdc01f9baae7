/*
 * TTempFile is a scratch file in the system temp folder that exists only while its handle is open.
 * Create picks a fresh name and opens it for read and write with delete-on-close, storing the
 * handle as an fd through win32::fd_of. Write appends and adds to fSize. Rewind returns to the
 * start so Read can get the bytes back, so the usual order is Create, Write, Rewind, Read. Moving
 * hands the fd over and leaves -1 behind, and only a holder of a valid fd closes it.
 */
#include <utility>

#include "platform/temp_files.hpp"
#include "platform/win32/handle_table.hpp"
#include "platform/win32/wide_text.hpp"

namespace qor::platform {

std::string TTempFile::TempFolder() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  // n is the length without the terminator, or the size needed when the buffer was too small. Zero
  // or anything above MAX_PATH+1 falls back to the current folder.
  if (n == 0 || n > MAX_PATH + 1) return ".";
  // Trailing backslashes are then trimmed, but a drive root such as "C:\" keeps its own.
  std::string folder = win32::to_utf8(std::wstring_view(buffer, n));
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

Result<TTempFile> TTempFile::Create(const std::string& pExtension) {
  std::string extension = pExtension;
  // An extension holding a separator, drive colon or NUL is dropped, so the name cannot leave the
  // temp folder.
  if (extension.find_first_of("/\\:") != std::string::npos || extension.find('\0') != std::string::npos)
    extension.clear();
  // "tmp" becomes ".tmp"; an empty extension stays empty.
  if (!extension.empty() && extension.front() != '.') extension.insert(0, ".");
  std::string folder = TempFolder();
  // "C:" comes back as "C:\" and "." as ".\", so the name is joined to the folder.
  if (folder.back() != '\\') folder += '\\';
  // A new name each try; CREATE_NEW refuses an existing file, and the file goes away with
  // its handle, whatever ends the process.
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // Process 1234, counter 5000, attempt 2 and ".tmp" give "qor_1234_5002.tmp".
    std::string name = folder + "qor_" + std::to_string(GetCurrentProcessId()) + "_" +
                       std::to_string(counter.QuadPart + attempt) + extension;
    HANDLE handle = CreateFileW(win32::long_path(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      TTempFile file;
      file.fFd = win32::fd_of(handle);
      return file;
    }
    // Only a name clash leads to another try. Any other error ends at once, and 100 clashes end
    // with kErrorAlreadyExists.
    if (GetLastError() != ERROR_FILE_EXISTS) return win32::last_error<TTempFile>();
  }
  return Result<TTempFile>::failure(kErrorAlreadyExists);
}

TTempFile::TTempFile(TTempFile&& pOther) noexcept
    : fFd(std::exchange(pOther.fFd, -1)), fSize(pOther.fSize) {}

TTempFile& TTempFile::operator=(TTempFile&& pOther) noexcept {
  if (this != &pOther) {
    if (fFd >= 0) CloseHandle(win32::handle_of(fFd));
    fFd = std::exchange(pOther.fFd, -1);
    fSize = pOther.fSize;
  }
  return *this;
}

TTempFile::~TTempFile() {
  if (fFd >= 0) CloseHandle(win32::handle_of(fFd));
}

Result<bool> TTempFile::Write(std::span<const std::uint8_t> pBytes) {
  std::size_t done = 0;
  while (done < pBytes.size()) {
    DWORD written = 0;
    // Chunks are capped at 2^30 bytes so each count fits a DWORD. A short write just continues
    // from done.
    DWORD chunk = static_cast<DWORD>(pBytes.size() - done > (1u << 30) ? (1u << 30) : pBytes.size() - done);
    if (!WriteFile(win32::handle_of(fFd), pBytes.data() + done, chunk, &written, nullptr))
      return win32::last_error<bool>();
    done += written;
  }
  // fSize counts every byte ever written, not the current file position.
  fSize += done;
  return true;
}

Result<bool> TTempFile::Rewind() {
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(win32::handle_of(fFd), zero, nullptr, FILE_BEGIN))
    return win32::last_error<bool>();
  return true;
}

Result<std::size_t> TTempFile::Read(std::span<std::uint8_t> pBuffer) {
  std::size_t done = 0;
  while (done < pBuffer.size()) {
    DWORD got = 0;
    DWORD chunk = static_cast<DWORD>(pBuffer.size() - done > (1u << 30) ? (1u << 30) : pBuffer.size() - done);
    if (!ReadFile(win32::handle_of(fFd), pBuffer.data() + done, chunk, &got, nullptr))
      return win32::last_error<std::size_t>();
    // Zero bytes read means end of file, so the count can be smaller than the buffer.
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace qor::platform
