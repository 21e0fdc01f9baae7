#include "sysutils/privileges.hpp"

namespace qor::sysutils {

bool TPrivilege::GetPrivilege(std::string_view pPrivilege) {
  auto token = platform::open_process_privilege_token();
  // Without a readable token there is nothing to adjust; callers go on as if enabled.
  if (!token) return true;
  return GetPrivilege(pPrivilege, *token);
}

bool TPrivilege::GetPrivilege(std::string_view pPrivilege, platform::TPrivilegeToken& pToken) {
  return platform::enable_token_privilege(pToken, pPrivilege);
}

bool TPrivilege::GetFileSystemPrivilege() {
  // All three are asked even when one fails.
  bool take_ownership = GetPrivilege("SeTakeOwnershipPrivilege");
  bool security = GetPrivilege("SeSecurityPrivilege");
  bool restore = GetPrivilege("SeRestorePrivilege");
  return take_ownership && security && restore;
}

bool TPrivilege::RequestBackupPrivilege() {
  return TPrivilegeThrottle::BackupPrivilege().TryRequest();
}

bool TPrivilegeThrottle::TryRequest() {
  std::uint64_t now = fClock();
  std::uint64_t next = fNextAttempt.load(std::memory_order_relaxed);
  if (next >= now) return false;
  // Only the thread that moves the time on makes the request.
  if (!fNextAttempt.compare_exchange_strong(next, now + fIntervalMs, std::memory_order_relaxed))
    return false;
  return fRequest();
}

TPrivilegeThrottle& TPrivilegeThrottle::BackupPrivilege() {
  static TPrivilegeThrottle instance(platform::tick_count,
                                     [] { return TPrivilege::GetPrivilege("SeBackupPrivilege"); });
  return instance;
}

}  // namespace qor::sysutils
