/*
 * Looks up user and group entries by id or name through the reentrant getpw*_r and getgr*_r calls,
 * all sharing one template that sizes the buffer, retries and copies the found entry into an
 * AccountEntry.
 */
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>
#include <vector>

#include "platform/accounts.hpp"

namespace qor::platform {
namespace {

// sysconf returns -1 where the system sets no limit; 16384 bytes is then the start size.
std::size_t initial_buffer_size(int pName) {
  long n = sysconf(pName);
  return n > 0 ? static_cast<std::size_t>(n) : 16384;
}

// Retries the reentrant lookup with a growing buffer while it reports ERANGE.
template <class Entry, class Lookup>
Result<AccountEntry> lookup(int pSizeName, Lookup pLookup) {
  std::vector<char> buf(initial_buffer_size(pSizeName));
  for (;;) {
    Entry entry{};
    Entry* found = nullptr;
    int rc = pLookup(&entry, buf.data(), buf.size(), &found);
    // Doubles while the call reports ERANGE, up to 16 MiB; beyond that the ERANGE reaches
    // error_from_errno, which gives kErrorIoDevice.
    if (rc == ERANGE && buf.size() < (1u << 24)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    // These codes count as no entry, so they fall through to the null check and give
    // kErrorNoneMapped.
    if (rc != 0 && rc != ENOENT && rc != ESRCH && rc != EBADF && rc != EPERM)
      return Result<AccountEntry>::failure(error_from_errno(rc));
    if (!found) return Result<AccountEntry>::failure(kErrorNoneMapped);
    AccountEntry out;
    if constexpr (std::is_same_v<Entry, passwd>) {
      out.id = found->pw_uid;
      // Null text fields become empty strings; group entries leave gecos at its default.
      out.name = found->pw_name ? found->pw_name : "";
      out.gecos = found->pw_gecos ? found->pw_gecos : "";
    } else {
      out.id = found->gr_gid;
      out.name = found->gr_name ? found->gr_name : "";
    }
    return out;
  }
}

}  // namespace

Result<AccountEntry> user_by_uid(std::uint32_t pUid) {
  return lookup<passwd>(_SC_GETPW_R_SIZE_MAX, [&](passwd* e, char* b, std::size_t n, passwd** f) {
    return getpwuid_r(pUid, e, b, n, f);
  });
}

Result<AccountEntry> user_by_name(const std::string& pName) {
  return lookup<passwd>(_SC_GETPW_R_SIZE_MAX, [&](passwd* e, char* b, std::size_t n, passwd** f) {
    return getpwnam_r(pName.c_str(), e, b, n, f);
  });
}

Result<AccountEntry> group_by_gid(std::uint32_t pGid) {
  return lookup<group>(_SC_GETGR_R_SIZE_MAX, [&](group* e, char* b, std::size_t n, group** f) {
    return getgrgid_r(pGid, e, b, n, f);
  });
}

}  // namespace qor::platform
