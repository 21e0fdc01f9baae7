/*
 * Log-file support on Windows: checking, sizing, deleting, renaming, copying and appending to
 * files, creating chains of folders, and reporting known folders, the machine type, the program's
 * name and its command line. Paths pass through win32::long_path or win32::full_path before they
 * reach the Unicode API, and each failed call is turned into an ErrorCode by last_code. Appending
 * opens the file on every call, writes a UTF-8 byte order mark when the file is empty, and closes
 * it again.
 */
#include <shlobj.h>

#include "platform/log_files.hpp"
#include "platform/win32/wide_text.hpp"

namespace qor::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring wide_path(const std::string& pPath) { return win32::long_path(pPath); }

// A failing call that left no last error still reports a failure, so a failure never comes back as
// code 0.
ErrorCode last_code() {
  DWORD code = GetLastError();
  return code == 0 ? kErrorIoDevice : code;
}

// WriteFile may write fewer bytes than asked, so the loop goes on from where it stopped until
// everything is written.
ErrorCode write_all(HANDLE pHandle, const char* pData, std::size_t pSize) {
  while (pSize > 0) {
    DWORD written = 0;
    if (!WriteFile(pHandle, pData, static_cast<DWORD>(pSize), &written, nullptr)) return last_code();
    pData += written;
    pSize -= written;
  }
  return kErrorSuccess;
}

std::string known_folder(REFKNOWNFOLDERID pId) {
  PWSTR path = nullptr;
  std::string result;
  // The shell allocates the path; CoTaskMemFree accepts null, so it also runs when the lookup
  // failed.
  if (SUCCEEDED(SHGetKnownFolderPath(pId, 0, nullptr, &path)) && path) result = win32::to_utf8(path);
  CoTaskMemFree(path);
  return result;
}

}  // namespace

bool log_file_exists(const std::string& pPath) {
  return GetFileAttributesW(wide_path(pPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Result<std::uint64_t> log_file_size(const std::string& pPath) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(wide_path(pPath).c_str(), GetFileExInfoStandard, &data))
    return Result<std::uint64_t>::failure(last_code());
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A read-only file refuses deletion with access denied; only then is the attribute cleared and the
// deletion tried once more. If that retry fails, the first error is returned.
ErrorCode delete_log_file(const std::string& pPath) {
  std::wstring path = wide_path(pPath);
  if (DeleteFileW(path.c_str())) return kErrorSuccess;
  ErrorCode code = last_code();
  if (code != kErrorAccessDenied) return code;
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) && DeleteFileW(path.c_str()))
    return kErrorSuccess;
  return code;
}

ErrorCode rename_log_file(const std::string& pFrom, const std::string& pTo) {
  // An existing target is replaced.
  return MoveFileExW(wide_path(pFrom).c_str(), wide_path(pTo).c_str(), MOVEFILE_REPLACE_EXISTING)
             ? kErrorSuccess
             : last_code();
}

ErrorCode copy_log_file(const std::string& pFrom, const std::string& pTo) {
  // TRUE makes the copy fail when pTo exists, so nothing is overwritten.
  return CopyFileW(wide_path(pFrom).c_str(), wide_path(pTo).c_str(), TRUE) ? kErrorSuccess : last_code();
}

ErrorCode create_log_folder(const std::string& pPath) {
  // Each folder from the top down, in the extended form, which names every part of the path
  // alike (local or UNC); the parts that exist or cannot be made (the drive, the server) are
  // passed over, and only the last one decides.
  std::wstring path = win32::extended_path(win32::full_path(win32::to_wide(pPath)));
  while (path.size() > 4 && path.back() == L'\\') path.pop_back();
  DWORD code = ERROR_SUCCESS;
  // The search starts at index 4, past the opening of the extended form. If that form is
  // \\?\C:\logs\app, the parts tried are \\?\C:, \\?\C:\logs and the full path, and only the code
  // from the last CreateDirectoryW is kept.
  for (std::size_t pos = path.find(L'\\', 4);; pos = path.find(L'\\', pos + 1)) {
    std::wstring part = pos == std::wstring::npos ? path : path.substr(0, pos);
    code = CreateDirectoryW(part.c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();
    if (pos == std::wstring::npos) break;
  }
  // The outcome is judged by what exists at the end. A folder is success even when creation said
  // it already exists, a file in its place gives kErrorAlreadyExists, and nothing there gives the
  // creation error, or the last error if creation seemed to succeed.
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return code != ERROR_SUCCESS && code != ERROR_ALREADY_EXISTS ? code : last_code();
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? kErrorSuccess : kErrorAlreadyExists;
}

ErrorCode append_to_log_file(const std::string& pPath, const std::string& pText) {
  // A reparse point in the last component is refused: whoever may put one into the log
  // folder must not make the program append to a file of its choice.
  HANDLE handle = CreateFileW(wide_path(pPath).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_code();
  BY_HANDLE_FILE_INFORMATION info{};
  ErrorCode code = kErrorSuccess;
  if (!GetFileInformationByHandle(handle, &info)) {
    code = last_code();
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    code = kErrorCantResolveFilename;
  } else {
    std::string data;
    // Only a file that is empty when opened gets the UTF-8 byte order mark, so a new log starts
    // with it and later appends do not repeat it.
    if (info.nFileSizeHigh == 0 && info.nFileSizeLow == 0) data = "\xEF\xBB\xBF";
    data += pText;
    code = write_all(handle, data.data(), data.size());
  }
  // A failed close is reported only when the write itself succeeded.
  if (!CloseHandle(handle) && code == kErrorSuccess) code = last_code();
  return code;
}

std::string absolute_log_path(const std::string& pPath) {
  return win32::to_utf8(win32::full_path(win32::to_wide(pPath)));
}

std::string documents_folder() { return known_folder(FOLDERID_Documents); }

std::string desktop_folder() { return known_folder(FOLDERID_Desktop); }

std::string os_description() {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  // Every architecture other than AMD64 and ARM64 is reported as x86; an ARM64 machine gives
  // Windows (arm64).
  const char* machine = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64   ? "x86_64"
                        : info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ? "arm64"
                                                                                      : "x86";
  return "Windows (" + std::string(machine) + ")";
}

// Drops the folder and the last extension: C:\Tools\tool.exe gives tool. A name whose only dot is
// its first character, such as .hidden, keeps it.
std::string executable_name() {
  wchar_t buffer[32768];
  DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
  std::wstring path(buffer, n);
  auto slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) path = path.substr(slash + 1);
  auto dot = path.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > 0) path = path.substr(0, dot);
  return win32::to_utf8(path);
}

// The command line as Windows passed it, unsplit.
std::string raw_command_line() { return win32::to_utf8(GetCommandLineW()); }

}  // namespace qor::platform
