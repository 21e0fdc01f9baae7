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

// Paths longer than this go to the system in the "\\?\" form; shorter ones as they are, so
// the system's own path rules (and its error codes) apply to them.
inline constexpr std::size_t kMaxPlainPath = 247;

inline bool has_long_prefix(std::wstring_view pPath) { return pPath.starts_with(L"\\\\?\\"); }

// The canonical absolute form: relative to the current folder, "." and ".." resolved, "/"
// turned into "\". An extended ("\\?\") path is taken as it is.
inline std::wstring full_path(const std::wstring& pPath) {
  if (has_long_prefix(pPath)) return pPath;
  DWORD n = GetFullPathNameW(pPath.c_str(), 0, nullptr, nullptr);
  if (n == 0) return pPath;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(pPath.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return full;
}

// The "\\?\" form of a canonical absolute path: no length limit, no reinterpretation.
inline std::wstring extended_path(const std::wstring& pFull) {
  if (has_long_prefix(pFull)) return pFull;
  if (pFull.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + pFull.substr(2);
  return L"\\\\?\\" + pFull;
}

// The form every path is handed to the system in: canonical first, extended only beyond
// the length limit.
inline std::wstring long_path(const std::wstring& pPath) {
  std::wstring full = full_path(pPath);
  return full.size() > kMaxPlainPath ? extended_path(full) : full;
}

inline std::wstring long_path(std::string_view pPath) { return long_path(to_wide(pPath)); }

template <class T>
Result<T> last_error() {
  DWORD code = GetLastError();
  return Result<T>::failure(code == 0 ? kErrorIoDevice : code);
}

}  // namespace qor::platform::win32
