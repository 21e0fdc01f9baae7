#pragma once
// The permission text of a file: one "trustee: rights" pair per account, sorted by name.
#include <cstdint>
#include <string>

namespace qor::metadata {

enum class TAclInheritance { aiAll, aiInheritedOnly, aiNonInheritedOnly };

// Windows access bits used in rights texts.
inline constexpr std::uint32_t kFileReadData = 0x1;
inline constexpr std::uint32_t kFileWriteData = 0x2;
inline constexpr std::uint32_t kFileExecute = 0x20;
inline constexpr std::uint32_t kFileAllAccess = 0x001F01FF;
inline constexpr std::uint32_t kGenericAll = 0x10000000;

class TFileSecurity {
 public:
  // "name: rights" for each trustee, joined by pSeparator (" | " when empty). The trustees
  // are the owner, the owning group, each named user and group of the ACL, and "Everyone"
  // for all others. Raises EOSError when the ACL cannot be read.
  static std::string GetPermissions(const std::string& pFullPath,
                                    TAclInheritance pInheritance = TAclInheritance::aiAll,
                                    const std::string& pSeparator = "");

  // "full", or the denied letters each behind "-" followed by the allowed ones behind "+".
  static std::string RightsText(std::uint32_t pAllowed, std::uint32_t pDenied);
};

}  // namespace qor::metadata
