/*
 * Writes to standard output and error and answers questions about them. Handles come from
 * GetStdHandle. Console handles are written as UTF-16 through WriteConsoleW, while files and pipes
 * get the raw bytes through WriteFile. For consoles, an incomplete UTF-8 sequence at the end of
 * one write is held per stream until the next write completes it. The other functions report
 * whether a stream is a console, the visible window width, whether output and error name one file,
 * and that file's path.
 */
#include <mutex>

#include "platform/console.hpp"
#include "platform/win32/wide_text.hpp"

namespace qor::platform {
namespace {

HANDLE handle_of(TStdStream pStream) {
  return GetStdHandle(pStream == TStdStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool is_console(HANDLE pHandle) {
  DWORD mode = 0;
  return pHandle != nullptr && pHandle != INVALID_HANDLE_VALUE && GetConsoleMode(pHandle, &mode);
}

// The length of pBytes without an incomplete UTF-8 sequence at its end.
std::size_t complete_utf8_length(std::string_view pBytes) {
  std::size_t n = pBytes.size();
  // Looks back at most three bytes. For "a\xE2\x82" the last byte is a continuation byte. The one
  // before it is 0xE2, which needs 3 bytes, but only 2 are present (back = 2). The result is
  // therefore n - 2, and those two bytes wait for the next write.
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    unsigned char c = static_cast<unsigned char>(pBytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return need > back ? n - back : n;
  }
  return n;
}

// Console output: UTF-16 through WriteConsoleW, so every character shows whatever the code
// page. A sequence split between two writes waits for its rest.
Result<bool> write_console(TStdStream pStream, HANDLE pHandle, std::string_view pBytes) {
  static std::mutex lock;
  // One carry per stream, index 0 for output and 1 for error, shared by every thread under the
  // mutex.
  static std::string pending[2];
  std::lock_guard guard(lock);
  std::string& carry = pending[pStream == TStdStream::Output ? 0 : 1];
  std::string text = carry + std::string(pBytes);
  std::size_t complete = complete_utf8_length(text);
  // The carried bytes go in front of the new ones. Whatever tail is still incomplete becomes the
  // next carry, so a character is never sent to the console in halves.
  carry = text.substr(complete);
  std::wstring wide = win32::to_wide(std::string_view(text).substr(0, complete));
  const wchar_t* data = wide.data();
  std::size_t left = wide.size();
  while (left > 0) {
    DWORD written = 0;
    // Each WriteConsoleW call sends at most 16384 UTF-16 units, and the loop advances by the count
    // actually written.
    DWORD chunk = static_cast<DWORD>(left > 16384 ? 16384 : left);
    // A zero count is handled like a failure; otherwise the loop would never advance.
    if (!WriteConsoleW(pHandle, data, chunk, &written, nullptr) || written == 0)
      return win32::last_error<bool>();
    data += written;
    left -= written;
  }
  return true;
}

}  // namespace

// Windows hands a process without a stream a null handle; nothing to reserve.
void reserve_closed_streams() {}

bool stream_is_console(TStdStream pStream) { return is_console(handle_of(pStream)); }

std::size_t console_columns(TStdStream pStream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handle_of(pStream), &info)) return 0;
  // The width of the visible window, not of the whole screen buffer. It is 0 whenever the query
  // fails.
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

bool streams_share_file() {
  BY_HANDLE_FILE_INFORMATION out{};
  BY_HANDLE_FILE_INFORMATION err{};
  // Returns false whenever either handle gives no file information.
  if (!GetFileInformationByHandle(handle_of(TStdStream::Output), &out) ||
      !GetFileInformationByHandle(handle_of(TStdStream::Error), &err))
    return false;
  // The same volume serial and the same 64-bit file index mean both handles name one file, for
  // example when output and error are redirected to the same log.
  return out.dwVolumeSerialNumber == err.dwVolumeSerialNumber &&
         out.nFileIndexHigh == err.nFileIndexHigh && out.nFileIndexLow == err.nFileIndexLow;
}

std::string stream_target(TStdStream pStream) {
  HANDLE handle = handle_of(pStream);
  // Only disk files have a path. Missing streams, consoles and pipes yield an empty string.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK)
    return "";
  std::wstring buffer(1024, L'\0');
  DWORD n = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      FILE_NAME_NORMALIZED);
  if (n == 0) return "";
  // A return value not smaller than the buffer is the size needed, so the second call gets a
  // buffer of n + 1 units.
  if (n >= buffer.size()) {
    buffer.assign(n + 1, L'\0');
    n = GetFinalPathNameByHandleW(handle, buffer.data(), n + 1, FILE_NAME_NORMALIZED);
  }
  buffer.resize(n);
  // Strips the extended prefixes for display: \\?\UNC\server\share becomes \\server\share, and
  // \\?\C:\x becomes C:\x.
  if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0) buffer = L"\\\\" + buffer.substr(8);
  else if (buffer.rfind(L"\\\\?\\", 0) == 0) buffer = buffer.substr(4);
  return win32::to_utf8(buffer);
}

Result<bool> write_stream(TStdStream pStream, std::string_view pBytes) {
  HANDLE handle = handle_of(pStream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    return Result<bool>::failure(ERROR_INVALID_HANDLE);
  if (is_console(handle)) return write_console(pStream, handle, pBytes);
  while (!pBytes.empty()) {
    DWORD written = 0;
    // WriteFile takes a DWORD count, so each call sends at most 1 << 30 bytes. The loop then drops
    // exactly what was written.
    DWORD chunk = static_cast<DWORD>(pBytes.size() > (1u << 30) ? (1u << 30) : pBytes.size());
    if (!WriteFile(handle, pBytes.data(), chunk, &written, nullptr)) {
      // The reader is gone: a closing pipe, a closed one, or one no longer connected.
      DWORD code = GetLastError();
      bool closed =
          code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED;
      return Result<bool>::failure(closed ? kErrorBrokenPipe : code);
    }
    // A successful write of zero bytes would repeat forever, so it is reported as a device error
    // instead.
    if (written == 0) return Result<bool>::failure(kErrorIoDevice);
    pBytes.remove_prefix(written);
  }
  return true;
}

// A closed pipe is an error code on Windows, never a signal.
void ignore_broken_pipe_signal() {}

// Ends the process at once. The exit code is cast to UINT, so a negative code becomes a large
// unsigned value.
void exit_process_now(int pExitCode) {
  ExitProcess(static_cast<UINT>(pExitCode));
}

}  // namespace qor::platform
