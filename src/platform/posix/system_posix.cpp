/*
 * Gives the platform layer its Linux answers for privileges, system version, clocks, sleeping, the
 * executable path, environment variables, the documents folder and some process settings. Windows
 * privilege names are mapped onto Linux capabilities. open_process_privilege_token reads the
 * thread's capability sets into a heap state owned by TPrivilegeToken. enable_token_privilege then
 * sets one effective bit in that state and writes the whole state back. The version is read once
 * and cached, and each of the other functions stands alone.
 */
#include <linux/capability.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <string.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/system.hpp"

namespace qor::platform {

// --- Privileges: Windows privilege names map to capabilities. ---
// The capability sets are read and written with capget/capset directly (what libcap's
// cap_get_proc/cap_set_proc do), which spares loading libcap at every start.

namespace {

// Holds the header and both 32-bit words of capability sets, as version 3 of capget/capset uses
// them.
struct TCapabilityState {
  __user_cap_header_struct fHeader{};
  __user_cap_data_struct fData[_LINUX_CAPABILITY_U32S_3]{};
};

void free_state(void* pHandle) { delete static_cast<TCapabilityState*>(pHandle); }

}  // namespace

TPrivilegeToken::~TPrivilegeToken() {
  if (fHandle) free_state(fHandle);
}

// Ownership of the state moves to the new token, and the source is left empty so only one
// destructor frees it.
TPrivilegeToken::TPrivilegeToken(TPrivilegeToken&& pOther) noexcept : fHandle(pOther.fHandle) {
  pOther.fHandle = nullptr;
}

TPrivilegeToken& TPrivilegeToken::operator=(TPrivilegeToken&& pOther) noexcept {
  if (this != &pOther) {
    if (fHandle) free_state(fHandle);
    fHandle = pOther.fHandle;
    pOther.fHandle = nullptr;
  }
  return *this;
}

namespace {

// Only these four privilege names are known; any other name makes enable_token_privilege return
// false.
bool capability_of(std::string_view pPrivilegeName, int& pCap) {
  static const struct {
    std::string_view fName;
    int fCap;
  } kMap[] = {
      {"SeBackupPrivilege", CAP_DAC_READ_SEARCH},
      {"SeRestorePrivilege", CAP_DAC_OVERRIDE},
      {"SeTakeOwnershipPrivilege", CAP_FOWNER},
      {"SeSecurityPrivilege", CAP_SYS_ADMIN},
  };
  for (const auto& m : kMap) {
    if (m.fName == pPrivilegeName) {
      pCap = m.fCap;
      return true;
    }
  }
  return false;
}

}  // namespace

Result<TPrivilegeToken> open_process_privilege_token() {
  auto state = std::make_unique<TCapabilityState>();
  // pid 0 means the calling thread.
  state->fHeader.version = _LINUX_CAPABILITY_VERSION_3;
  state->fHeader.pid = 0;
  if (syscall(SYS_capget, &state->fHeader, state->fData) != 0)
    return Result<TPrivilegeToken>::failure(error_from_errno(errno));
  return TPrivilegeToken(state.release());
}

bool enable_token_privilege(TPrivilegeToken& pToken, std::string_view pPrivilegeName) {
  int cap;
  if (!pToken.handle() || !capability_of(pPrivilegeName, cap)) return false;
  auto* state = static_cast<TCapabilityState*>(pToken.handle());
  // Each capability is one bit in one of two words. CAP_SYS_ADMIN (21) lands in word 0 as bit
  // 1<<21.
  const unsigned word = static_cast<unsigned>(cap) / 32;
  const std::uint32_t bit = std::uint32_t{1} << (static_cast<unsigned>(cap) % 32);
  if (word >= _LINUX_CAPABILITY_U32S_3 || (state->fData[word].permitted & bit) == 0)
    return false;  // the account does not hold it
  // Only the effective set changes, and it is written back as a whole, so a bit can be enabled
  // only if it is already permitted.
  state->fData[word].effective |= bit;
  return syscall(SYS_capset, &state->fHeader, state->fData) == 0;
}

// --- Version ---

const TOSVersion& os_version() {
  static const TOSVersion version = [] {
    TOSVersion v;
    utsname u{};
    if (uname(&u) == 0) {
      // A release such as "6.1.0-13-amd64" gives 6, 1 and 0. The scan stops at the first character
      // that does not fit.
      std::sscanf(u.release, "%d.%d.%d", &v.fMajor, &v.fMinor, &v.fBuild);
      v.fDisplayName = std::string(u.sysname) + " " + u.release;
    } else {
      v.fDisplayName = "Linux";
    }
    return v;
  }();
  return version;
}

bool os_version_supported(const TOSVersion& pVersion) {
  // statx arrived with 4.11.
  return pVersion.fMajor > 4 || (pVersion.fMajor == 4 && pVersion.fMinor >= 11);
}

// --- Time ---

std::uint64_t tick_count() {
  timespec ts{};
  // Boot time counts suspended time too, like the Windows tick count.
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
  // 5 s plus 250,000,000 ns gives 5250 ms.
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void sleep_ms(std::uint32_t pMilliseconds) {
  timespec req{static_cast<time_t>(pMilliseconds / 1000),
               static_cast<long>(pMilliseconds % 1000) * 1000000L};
  // nanosleep stores the remaining time in req, so an interrupted sleep resumes with only what is
  // left.
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

// --- Process and environment ---

std::string executable_path() {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return "";
    // A result that fills the whole buffer may be cut short, so the buffer is doubled and the read
    // is repeated.
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

char path_delimiter() { return '/'; }

std::optional<std::string> environment_variable(std::string_view pName) {
  const char* value = std::getenv(std::string(pName).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string expand_environment_variables(std::string_view pText) {
  std::string result;
  std::size_t pos = 0;
  // "%HOME%/x" becomes the value of HOME followed by "/x". Text without a closing sign is copied
  // unchanged.
  while (pos < pText.size()) {
    std::size_t open = pText.find('%', pos);
    if (open == std::string_view::npos) break;
    std::size_t close = pText.find('%', open + 1);
    if (close == std::string_view::npos) break;
    result.append(pText, pos, open - pos);
    std::string_view name = pText.substr(open + 1, close - open - 1);
    auto value = name.empty() ? std::nullopt : environment_variable(name);
    if (value) {
      result += *value;
      pos = close + 1;
    } else {
      // An unknown name stays; its closing sign may open the next name.
      result.append(pText, open, close - open);
      // For "%A%HOME%" with A unknown, "%A" is kept and the search resumes at the second sign,
      // which then opens HOME.
      pos = close;
    }
  }
  result.append(pText.substr(pos));
  return result;
}

namespace {

// XDG_DOCUMENTS_DIR as the user-dirs file of the desktop sets it ("$HOME/Documents").
std::string documents_from_user_dirs(const std::string& pHome) {
  auto config = environment_variable("XDG_CONFIG_HOME");
  std::string dir = config && !config->empty() ? *config : pHome + "/.config";
  std::ifstream in(dir + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    // Handles a line such as XDG_DOCUMENTS_DIR="$HOME/Docs": the quotes are removed and $HOME is
    // replaced. Only an absolute result is accepted.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = pHome + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  return "";
}

}  // namespace

std::string my_documents_folder() {
  if (auto xdg = environment_variable("XDG_DOCUMENTS_DIR"); xdg && !xdg->empty()) return *xdg;
  auto home = environment_variable("HOME");
  if (!home || home->empty()) return "";
  std::string from_file = documents_from_user_dirs(*home);
  return from_file.empty() ? *home + "/Documents" : from_file;
}

void secure_zero(void* pData, std::size_t pSize) {
  // explicit_bzero is not removed by the compiler even when the buffer is not read again.
  if (pData != nullptr && pSize != 0) explicit_bzero(pData, pSize);
}

void ShareHeapBetweenThreads() {
#ifdef M_ARENA_MAX
  // Limits malloc to a single arena, so all threads share one heap. The static makes mallopt run
  // only on the first call.
  static const bool once = [] { return mallopt(M_ARENA_MAX, 1) == 1; }();
  (void)once;
#endif
}

std::optional<std::uint64_t> ThreadWaitCount() {
#ifdef RUSAGE_THREAD
  rusage usage{};
  // ru_nvcsw counts this thread's voluntary context switches.
  if (getrusage(RUSAGE_THREAD, &usage) == 0) return static_cast<std::uint64_t>(usage.ru_nvcsw);
#endif
  return std::nullopt;
}

Result<std::uint64_t> RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
    return Result<std::uint64_t>::failure(error_from_errno(errno));
  rlim_t target = limit.rlim_max;
  if (target == RLIM_INFINITY) {
    // The kernel refuses "unlimited" for open files; its own ceiling is nr_open.
    std::ifstream in("/proc/sys/fs/nr_open");
    unsigned long long nr_open = 0;
    target = (in >> nr_open) && nr_open > 0 ? static_cast<rlim_t>(nr_open) : limit.rlim_cur;
  }
  // Only the soft limit is raised, and only when it is below the target.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
    rlimit raised = limit;
    raised.rlim_cur = target;
    // Not allowed to raise it: the limit stays what it is.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  // Returns the soft limit in force, whether or not it was raised.
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace qor::platform
