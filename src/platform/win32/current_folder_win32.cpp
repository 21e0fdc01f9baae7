/*
 * Returns the current folder as UTF-8. GetCurrentDirectoryW is asked first for the size including
 * the terminator, then fills a buffer of that size.
 */
#include "platform/current_folder.hpp"
#include "platform/win32/wide_text.hpp"

namespace qor::platform {

Result<std::string> GetCurrentFolder() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return win32::last_error<std::string>();
  std::wstring buffer(n, L'\0');
  n = GetCurrentDirectoryW(n, buffer.data());
  if (n == 0) return win32::last_error<std::string>();
  buffer.resize(n);
  return win32::to_utf8(buffer);
}

}  // namespace qor::platform
