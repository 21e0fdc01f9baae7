#pragma once
// Enabling privileges in the running process, and the process-wide throttle of the backup
// privilege request (at most one request per 500 ms, shared by the listing and the
// enumerators).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/system.hpp"

namespace qor::sysutils {

class TPrivilege {
 public:
  TPrivilege() = delete;

  // True when the privilege is enabled in the process. A process whose privilege state
  // cannot be opened answers true; an unknown name or a privilege the account does not
  // hold answers false. The privilege stays enabled.
  static bool GetPrivilege(std::string_view pPrivilege);
  static bool GetPrivilege(std::string_view pPrivilege, platform::TPrivilegeToken& pToken);
  // Take-ownership, security and restore privileges, all three always asked.
  static bool GetFileSystemPrivilege();

  // Requests "SeBackupPrivilege" through the process-wide throttle. A skipped request
  // answers false.
  static bool RequestBackupPrivilege();
};

// A request made at most once per interval: it runs only when the next-attempt time lies
// before the current tick count, and then moves that time to now plus the interval.
class TPrivilegeThrottle {
 public:
  using TClock = std::function<std::uint64_t()>;
  using TRequest = std::function<bool()>;

  static constexpr std::uint64_t kIntervalMs = 500;

  TPrivilegeThrottle(TClock pClock, TRequest pRequest, std::uint64_t pIntervalMs = kIntervalMs)
      : fClock(std::move(pClock)), fRequest(std::move(pRequest)), fIntervalMs(pIntervalMs) {}

  // The request's answer, or false when skipped.
  bool TryRequest();

  // The instance behind TPrivilege::RequestBackupPrivilege.
  static TPrivilegeThrottle& BackupPrivilege();

 private:
  TClock fClock;
  TRequest fRequest;
  std::uint64_t fIntervalMs;
  std::atomic<std::uint64_t> fNextAttempt{0};
};

}  // namespace qor::sysutils
