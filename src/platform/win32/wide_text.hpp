#pragma once
// UTF-8 inside the program, UTF-16 at the Windows calls: the conversions and the long-path
// form every path handed to the system goes through.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/errors.hpp"

namespace qor::platform::win32 {

inline std::wstring to_wide(std::string_view pText) {
  if (pText.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, pText.data(), static_cast<int>(pText.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, pText.data(), static_cast<int>(pText.size()), out.data(), n);
  return out;
}

inline std::string to_utf8(std::wstring_view pText) {
  if (pText.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, pText.data(), static_cast<int>(pText.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, pText.data(), static_cast<int>(pText.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

inline bool is_absolute(std::wstring_view pPath) {
  return (pPath.size() >= 3 && pPath[1] == L':' && (pPath[2] == L'\\' || pPath[2] == L'/')) ||
         (pPath.size() >= 2 && (pPath[0] == L'\\' || pPath[0] == L'/') &&
          (pPath[1] == L'\\' || pPath[1] == L'/'));
}

// The absolute "\\?\" form: no length limit, no reinterpretation of the name by the system.
inline std::wstring long_path(const std::wstring& pPath) {
  if (pPath.rfind(L"\\\\?\\", 0) == 0) return pPath;
  std::wstring full = pPath;
  if (!is_absolute(pPath)) {
    DWORD n = GetFullPathNameW(pPath.c_str(), 0, nullptr, nullptr);
    if (n == 0) return pPath;
    full.assign(n, L'\0');
    n = GetFullPathNameW(pPath.c_str(), n, full.data(), nullptr);
    full.resize(n);
  }
  for (auto& c : full)
    if (c == L'/') c = L'\\';
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

inline std::wstring long_path(std::string_view pPath) { return long_path(to_wide(pPath)); }

template <class T>
Result<T> last_error() {
  DWORD code = GetLastError();
  return Result<T>::failure(code == 0 ? kErrorIoDevice : code);
}

}  // namespace qor::platform::win32
