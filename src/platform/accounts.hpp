#pragma once
// User and group accounts of the local system.
#include <cstdint>
#include <string>

#include "platform/errors.hpp"

namespace qor::platform {

struct AccountEntry {
  std::uint32_t id = 0;  // uid or gid
  std::string name;
  std::string gecos;  // "" for groups
};

// The account of a uid; kErrorNoneMapped when there is none.
Result<AccountEntry> user_by_uid(std::uint32_t pUid);
// The account of a user name (the part after a last backslash is used by the caller).
Result<AccountEntry> user_by_name(const std::string& pName);
// The group of a gid; kErrorNoneMapped when there is none.
Result<AccountEntry> group_by_gid(std::uint32_t pGid);

// "No mapping between account names and security IDs was done."
inline constexpr ErrorCode kErrorNoneMapped = 1332;

}  // namespace qor::platform
