#pragma once
// Process-wide system queries: privileges, OS version, tick count, the executable's path,
// environment variables, the Documents folder and the open-files limit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errors.hpp"

namespace qor::platform {

// The privilege state of the running process (a token handle on Windows, the capability
// sets on POSIX). Move-only; released when destroyed.
class TPrivilegeToken {
 public:
  TPrivilegeToken() = default;
  ~TPrivilegeToken();
  TPrivilegeToken(TPrivilegeToken&& pOther) noexcept;
  TPrivilegeToken& operator=(TPrivilegeToken&& pOther) noexcept;
  TPrivilegeToken(const TPrivilegeToken&) = delete;
  TPrivilegeToken& operator=(const TPrivilegeToken&) = delete;

  explicit TPrivilegeToken(void* pHandle) : fHandle(pHandle) {}
  void* handle() const { return fHandle; }

 private:
  void* fHandle = nullptr;
};

// Opens the privilege state of the current process.
Result<TPrivilegeToken> open_process_privilege_token();

// Enables a named Windows privilege ("SeBackupPrivilege", ...) in the token and applies it
// to the process. False for a name the system does not know, a privilege the account does
// not hold, or a failed adjustment.
bool enable_token_privilege(TPrivilegeToken& pToken, std::string_view pPrivilegeName);

struct TOSVersion {
  int fMajor = 0;
  int fMinor = 0;
  int fBuild = 0;
  bool fIsServer = false;
  std::string fDisplayName;  // "Linux 6.1.0-18-amd64", "Windows 10", ...
};

// The running system's version, read once.
const TOSVersion& os_version();
// True when the program's minimum system requirement holds for the version.
bool os_version_supported(const TOSVersion& pVersion);

// Milliseconds since the system started; never wraps.
std::uint64_t tick_count();
void sleep_ms(std::uint32_t pMilliseconds);

// Full path of the running executable; "" when it cannot be read.
std::string executable_path();
// The path delimiter of this system.
char path_delimiter();

std::optional<std::string> environment_variable(std::string_view pName);
// Replaces each %NAME% of a defined variable by its value; undefined ones stay as written.
std::string expand_environment_variables(std::string_view pText);

// The current user's Documents folder; "" when it cannot be determined.
std::string my_documents_folder();

// Overwrites memory with zeros in a way the compiler cannot drop (secrets before release).
void secure_zero(void* pData, std::size_t pSize);

// Raises the soft limit of open files to the hard limit, so that deep trees can be walked.
// Returns the soft limit then in force (the old one when it may not be raised); every user
// of descriptors is sized from it.
Result<std::uint64_t> RaiseOpenFileLimit();

// Threads started from now on allocate from the process's one heap instead of a heap each:
// memory one thread allocates and another frees is then reused by all of them, so a pool of
// workers handing buffers to one consumer holds the buffers' budget once, not once per
// worker (each thread keeps its own small cache in front of the heap, so they rarely wait).
void ShareHeapBetweenThreads();

// How many times the calling thread has given up its processor to wait (for a device, a lock,
// a sleep), not counting preemption; nullopt where the system keeps no such count. The
// difference across a few system calls tells whether they waited for the device.
std::optional<std::uint64_t> ThreadWaitCount();

}  // namespace qor::platform
