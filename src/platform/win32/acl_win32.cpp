// Ownership from the file's security descriptor; the access list in the owner / group /
// everyone terms of the permissions column, from the rights the DACL grants each of them.
#include <windows.h>
#include <aclapi.h>

#include "platform/acl.hpp"
#include "platform/win32/owner_ids.hpp"
#include "platform/win32/wide_text.hpp"

namespace qor::platform {
namespace {

// Owns the buffer that GetNamedSecurityInfoW returns. The three pointers point into that buffer
// and must not outlive the struct.
struct TDescriptor {
  PSID fOwner = nullptr;
  PSID fGroup = nullptr;
  PACL fDacl = nullptr;
  PSECURITY_DESCRIPTOR fDescriptor = nullptr;
  ~TDescriptor() {
    if (fDescriptor) LocalFree(fDescriptor);
  }
};

DWORD read_descriptor(const std::string& pPath, TDescriptor& pOut) {
  std::wstring path = win32::long_path(pPath);
  return GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                               OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                   DACL_SECURITY_INFORMATION,
                               &pOut.fOwner, &pOut.fGroup, &pOut.fDacl, nullptr, &pOut.fDescriptor);
}

std::uint8_t rights_for(PACL pDacl, PSID pSid) {
  // A null DACL denies no one, so everyone gets full rights.
  if (pDacl == nullptr) return kAclRead | kAclWrite | kAclExecute;  // no DACL: all access
  TRUSTEEW trustee{};
  BuildTrusteeWithSidW(&trustee, pSid);
  ACCESS_MASK mask = 0;
  // If the effective rights cannot be computed, no permission is reported.
  if (GetEffectiveRightsFromAclW(pDacl, &trustee, &mask) != ERROR_SUCCESS) return 0;
  std::uint8_t perms = 0;
  // Each permission bit is set only when all bits of the matching generic mask are granted.
  if ((mask & FILE_GENERIC_READ) == FILE_GENERIC_READ) perms |= kAclRead;
  if ((mask & FILE_GENERIC_WRITE) == FILE_GENERIC_WRITE) perms |= kAclWrite;
  if ((mask & FILE_GENERIC_EXECUTE) == FILE_GENERIC_EXECUTE) perms |= kAclExecute;
  return perms;
}

}  // namespace

Result<FileOwnership> file_ownership(const std::string& pPath) {
  TDescriptor descriptor;
  DWORD code = read_descriptor(pPath, descriptor);
  if (code != ERROR_SUCCESS) return Result<FileOwnership>::failure(code);
  DWORD attributes = GetFileAttributesW(win32::long_path(pPath).c_str());
  // The POSIX mode is built from attributes, not from the DACL: 040755 for a folder, 0100644 for a
  // file.
  std::uint32_t mode = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 040755 : 0100644;
  // The read-only attribute clears all write bits; for example 0100644 becomes 0100444.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) mode &= ~0222u;
  return FileOwnership{win32::id_of_sid(descriptor.fOwner), win32::id_of_sid(descriptor.fGroup), mode};
}

Result<std::vector<AclEntry>> file_access_acl(const std::string& pPath) {
  using R = Result<std::vector<AclEntry>>;
  TDescriptor descriptor;
  DWORD code = read_descriptor(pPath, descriptor);
  if (code != ERROR_SUCCESS) return R::failure(code);
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  // Builds the Everyone SID for the "other" entry. If that allocation fails, "other" gets no
  // rights.
  AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
  // The result always holds three entries, in the order owner, owning group, other.
  std::vector<AclEntry> entries = {
      {AclTag::kOwner, win32::id_of_sid(descriptor.fOwner), rights_for(descriptor.fDacl, descriptor.fOwner)},
      {AclTag::kOwningGroup, win32::id_of_sid(descriptor.fGroup),
       rights_for(descriptor.fDacl, descriptor.fGroup)},
      {AclTag::kOther, 0, everyone ? rights_for(descriptor.fDacl, everyone) : std::uint8_t{0}},
  };
  if (everyone) FreeSid(everyone);
  return entries;
}

}  // namespace qor::platform
