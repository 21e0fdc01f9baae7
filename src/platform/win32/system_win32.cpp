/*
 * Windows versions of the platform queries: process privilege tokens, the running OS version,
 * ticks and sleeping, the executable path, environment variables, the Documents folder and memory
 * wiping. TPrivilegeToken owns one token handle. open_process_privilege_token must produce it
 * before enable_token_privilege can switch a privilege on through it. os_version asks the kernel
 * once and caches the answer for every later caller. os_version_supported judges a version such as
 * that one. The three functions at the end return fixed answers, because Windows has nothing to
 * change or count there.
 */
#include <shlobj.h>

#include <vector>

#include "platform/system.hpp"
#include "platform/win32/wide_text.hpp"

// The real version: GetVersionEx answers what the manifest claims.
extern "C" LONG NTAPI RtlGetVersion(PRTL_OSVERSIONINFOW);

namespace qor::platform {

// --- Privileges: the process token and AdjustTokenPrivileges ---

TPrivilegeToken::~TPrivilegeToken() {
  // A moved-from token holds null, so only the last owner closes the handle.
  if (fHandle) CloseHandle(fHandle);
}

TPrivilegeToken::TPrivilegeToken(TPrivilegeToken&& pOther) noexcept : fHandle(pOther.fHandle) {
  // Nulling the source keeps its destructor from closing the handle this token now owns.
  pOther.fHandle = nullptr;
}

TPrivilegeToken& TPrivilegeToken::operator=(TPrivilegeToken&& pOther) noexcept {
  if (this != &pOther) {
    // The self-check matters: without it, this line would close the very handle about to be taken
    // over.
    if (fHandle) CloseHandle(fHandle);
    fHandle = pOther.fHandle;
    pOther.fHandle = nullptr;
  }
  return *this;
}

Result<TPrivilegeToken> open_process_privilege_token() {
  HANDLE token = nullptr;
  // Adjust rights are needed to enable a privilege, and query rights to look it up. On failure the
  // Windows error code becomes the failure.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return win32::last_error<TPrivilegeToken>();
  return TPrivilegeToken(token);
}

bool enable_token_privilege(TPrivilegeToken& pToken, std::string_view pPrivilegeName) {
  if (!pToken.handle()) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  // Exactly one privilege, to be switched on, not removed or disabled.
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueW(nullptr, win32::to_wide(pPrivilegeName).c_str(),
                             &privileges.Privileges[0].Luid))
    return false;
  // No previous-state buffer is requested, so the size and output arguments are zero and null.
  if (!AdjustTokenPrivileges(pToken.handle(), FALSE, &privileges, 0, nullptr, nullptr)) return false;
  // Success with ERROR_NOT_ALL_ASSIGNED: the account does not hold it.
  return GetLastError() == ERROR_SUCCESS;
}

// --- Version ---

const TOSVersion& os_version() {
  // Built on the first call only; C++ static initialisation runs the lambda once, even across
  // threads.
  static const TOSVersion version = [] {
    TOSVersion v;
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&info));
    v.fMajor = static_cast<int>(info.dwMajorVersion);
    v.fMinor = static_cast<int>(info.dwMinorVersion);
    v.fBuild = static_cast<int>(info.dwBuildNumber);
    v.fIsServer = info.wProductType != VER_NT_WORKSTATION;
    // Build 22631 with major 10 gives "11" and build 19045 gives "10". Major 6, minor 1 gives "7",
    // and major 5, minor 1 falls through to "5.1".
    std::string name = v.fMajor >= 10 ? (v.fBuild >= 22000 ? "11" : "10")
                       : v.fMajor == 6 && v.fMinor == 3 ? "8.1"
                       : v.fMajor == 6 && v.fMinor == 2 ? "8"
                       : v.fMajor == 6 && v.fMinor == 1 ? "7"
                                                        : std::to_string(v.fMajor) + "." + std::to_string(v.fMinor);
    v.fDisplayName = "Windows " + name;
    return v;
  }();
  return version;
}

bool os_version_supported(const TOSVersion& pVersion) {
  // Windows 10 version 1809 (build 17763) and later; Windows Server 2016 (build 14393) and
  // later.
  if (pVersion.fMajor < 10) return false;
  // A server at build 14393 passes and a workstation at 14393 fails. Any edition at 17763 or later
  // passes.
  return pVersion.fBuild >= 17763 || (pVersion.fIsServer && pVersion.fBuild >= 14393);
}

// --- Time ---

std::uint64_t tick_count() { return GetTickCount64(); }

// The thread yields for at least pMilliseconds; 0 only gives up the rest of its time slice.
void sleep_ms(std::uint32_t pMilliseconds) { Sleep(pMilliseconds); }

// --- Process and environment ---

std::string executable_path() {
  // 32768 wide characters is room for the longest extended path.
  std::wstring buffer(32768, L'\0');
  // n counts the characters copied without the terminator, and is 0 on failure, which yields an
  // empty string.
  DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(n);
  return win32::to_utf8(buffer);
}

char path_delimiter() { return '\\'; }

std::optional<std::string> environment_variable(std::string_view pName) {
  std::wstring name = win32::to_wide(pName);
  // With no buffer the call returns the size needed including the terminator. Zero means the
  // variable is missing, or set but empty.
  DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    // A zero without ERROR_ENVVAR_NOT_FOUND is a variable that exists with no text.
    return std::string();
  }
  std::wstring value(n, L'\0');
  // This call returns the length without the terminator, so "abc" needs 4 first and yields 3 here.
  n = GetEnvironmentVariableW(name.c_str(), value.data(), n);
  value.resize(n);
  return win32::to_utf8(value);
}

std::string expand_environment_variables(std::string_view pText) {
  std::wstring text = win32::to_wide(pText);
  DWORD n = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  // If the size query fails, the text comes back unexpanded rather than empty.
  if (n == 0) return std::string(pText);
  std::wstring out(n, L'\0');
  n = ExpandEnvironmentStringsW(text.c_str(), out.data(), n);
  if (n == 0) return std::string(pText);
  // The returned count includes the terminator: expanding to "ab" gives n = 3, and 2 characters
  // are kept.
  out.resize(n - 1);
  return win32::to_utf8(out);
}

std::string my_documents_folder() {
  PWSTR path = nullptr;
  std::string result;
  // If the lookup fails the result stays empty. The buffer is freed either way, and freeing null
  // does nothing.
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path)
    result = win32::to_utf8(path);
  CoTaskMemFree(path);
  return result;
}

void secure_zero(void* pData, std::size_t pSize) {
  // Null or zero-length ranges are skipped, not passed on to the system.
  if (pData != nullptr && pSize != 0) SecureZeroMemory(pData, pSize);
}

// Handles have no per-process limit to raise.
Result<std::uint64_t> RaiseOpenFileLimit() { return std::uint64_t{16777216}; }

// The process heap is one heap already.
void ShareHeapBetweenThreads() {}

// Windows counts a thread's context switches but not which of them were waits.
std::optional<std::uint64_t> ThreadWaitCount() { return std::nullopt; }

}  // namespace qor::platform
