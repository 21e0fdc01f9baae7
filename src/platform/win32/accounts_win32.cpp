// Accounts by SID: security descriptors give the SIDs, LookupAccountSidW their names.
#include <windows.h>
#include <aclapi.h>
#include <lm.h>
#include <sddl.h>

#include <mutex>
#include <vector>

#include "platform/accounts.hpp"
#include "platform/win32/owner_ids.hpp"
#include "platform/win32/wide_text.hpp"

namespace qor::platform {
namespace {

// One cache slot per distinct SID; its index in the table is the id handed out for it.
struct TAccount {
  std::vector<std::uint8_t> fSid;
  std::string fName;  // "" when the SID has no account
};

// g_lock guards every read and append of the table.
std::mutex g_lock;
std::vector<TAccount>& accounts() {
  static std::vector<TAccount> table;
  return table;
}

std::string account_name(PSID pSid) {
  wchar_t name[256];
  wchar_t domain[256];
  DWORD name_size = 256, domain_size = 256;
  SID_NAME_USE use;
  // On failure of the lookup, for example for an unknown SID, the name is "". That entry still
  // gets an id but cannot be resolved back to a name.
  if (!LookupAccountSidW(nullptr, pSid, name, &name_size, domain, &domain_size, &use)) return "";
  return win32::to_utf8(name);
}

Result<AccountEntry> entry_of(std::uint32_t pId) {
  std::lock_guard guard(g_lock);
  // Id 0 and SIDs without an account name both fail with kErrorNoneMapped.
  if (pId >= accounts().size() || accounts()[pId].fName.empty())
    return Result<AccountEntry>::failure(kErrorNoneMapped);
  return AccountEntry{pId, accounts()[pId].fName, ""};
}

}  // namespace

namespace win32 {

std::uint32_t id_of_sid(PSID pSid) {
  // A null or invalid SID maps to 0, which is reserved for "no account".
  if (pSid == nullptr || !IsValidSid(pSid)) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(pSid);
  std::vector<std::uint8_t> sid(bytes, bytes + GetLengthSid(pSid));
  {
    std::lock_guard guard(g_lock);
    auto& table = accounts();
    // A linear search over the raw SID bytes; a repeated SID returns its first id.
    for (std::size_t i = 0; i < table.size(); ++i)
      if (table[i].fSid == sid) return static_cast<std::uint32_t>(i);
  }
  // The name lookup runs outside the lock, so a slow lookup does not block other callers.
  std::string name = account_name(pSid);
  std::lock_guard guard(g_lock);
  auto& table = accounts();
  // The table is created with slot 0 left empty, so that real SIDs start at id 1.
  if (table.empty()) table.push_back({});  // 0: no account
  table.push_back({std::move(sid), std::move(name)});
  return static_cast<std::uint32_t>(table.size() - 1);
}

TOwnerIds owner_ids_of_handle(HANDLE pHandle) {
  PSID owner = nullptr;
  PSID group = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  TOwnerIds ids;
  // If the security info cannot be read, both ids stay at their defaults.
  if (GetSecurityInfo(pHandle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                      &owner, &group, nullptr, nullptr, &descriptor) == ERROR_SUCCESS) {
    ids.fUser = id_of_sid(owner);
    ids.fGroup = id_of_sid(group);
    LocalFree(descriptor);
  }
  return ids;
}

}  // namespace win32

Result<AccountEntry> user_by_uid(std::uint32_t pUid) { return entry_of(pUid); }

Result<AccountEntry> group_by_gid(std::uint32_t pGid) { return entry_of(pGid); }

Result<AccountEntry> user_by_name(const std::string& pName) {
  std::vector<std::uint8_t> sid(SECURITY_MAX_SID_SIZE);
  DWORD sid_size = static_cast<DWORD>(sid.size());
  wchar_t domain[256];
  DWORD domain_size = 256;
  SID_NAME_USE use;
  std::wstring name = win32::to_wide(pName);
  if (!LookupAccountNameW(nullptr, name.c_str(), sid.data(), &sid_size, domain, &domain_size, &use))
    return Result<AccountEntry>::failure(kErrorNoneMapped);
  AccountEntry entry{win32::id_of_sid(sid.data()), pName, ""};
  // Full name and comment, as the account database holds them.
  USER_INFO_2* info = nullptr;
  // Fills gecos as "full name,comment"; the comma is added only when there is a comment. When the
  // account database lookup fails, gecos stays "".
  if (NetUserGetInfo(nullptr, name.c_str(), 2, reinterpret_cast<LPBYTE*>(&info)) == NERR_Success &&
      info != nullptr) {
    entry.gecos = win32::to_utf8(info->usri2_full_name ? info->usri2_full_name : L"");
    std::string comment = win32::to_utf8(info->usri2_comment ? info->usri2_comment : L"");
    if (!comment.empty()) entry.gecos += "," + comment;
    NetApiBufferFree(info);
  }
  return entry;
}

}  // namespace qor::platform
