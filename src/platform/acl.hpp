#pragma once
// Owner, owning group, permission bits and the access ACL of a file.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors.hpp"

namespace qor::platform {

enum class AclTag { kOwner, kNamedUser, kOwningGroup, kNamedGroup, kMask, kOther };

// Permission bits of an entry.
inline constexpr std::uint8_t kAclRead = 4;
inline constexpr std::uint8_t kAclWrite = 2;
inline constexpr std::uint8_t kAclExecute = 1;

struct AclEntry {
  AclTag tag = AclTag::kOther;
  std::uint32_t id = 0;  // uid or gid for named entries, else the owner's uid / group's gid
  std::uint8_t perms = 0;
};

struct FileOwnership {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint32_t mode = 0;
};

// Owner and group of a path; a symbolic link is not followed (it has an owner of its own).
Result<FileOwnership> file_ownership(const std::string& pPath);

// The access ACL in its stored order; a file system without ACLs gives the three entries of
// the permission bits.
Result<std::vector<AclEntry>> file_access_acl(const std::string& pPath);

}  // namespace qor::platform
