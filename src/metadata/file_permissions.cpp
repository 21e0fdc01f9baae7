/*
 * Builds the permission text of a path from its POSIX access ACL. Each ACL entry becomes a SID:
 * users by uid, groups by gid, and the "other" entry as Everyone. Entries with the same SID merge
 * into one TTrusteeRights, whose name comes from TSID2Username. The trustees are sorted by their
 * upper-cased name, and each one's rwx bits go through access_mask and RightsText to become a
 * "name: rights" pair.
 */
#include "metadata/file_permissions.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "sysutils/exceptions.hpp"
#include "metadata/file_owner.hpp"
#include "platform/acl.hpp"

namespace qor::metadata {
namespace {

// One trustee's merged rights. fSid is the key of the merge, fName is its display name, and fPerms
// is the OR of the rwx bits of all of its entries.
struct TTrusteeRights {
  std::string fSid;
  std::string fName;
  std::uint8_t fPerms = 0;
};

// Maps rwx bits to access bits. All three bits give kFileAllAccess so that RightsText prints
// "full". For example, read and execute give 0x1 | 0x20 = 0x21, which RightsText renders as
// "+r+x".
std::uint32_t access_mask(std::uint8_t pPerms) {
  using namespace platform;
  if ((pPerms & (kAclRead | kAclWrite | kAclExecute)) == (kAclRead | kAclWrite | kAclExecute))
    return kFileAllAccess;
  std::uint32_t mask = 0;
  if (pPerms & kAclRead) mask |= kFileReadData;
  if (pPerms & kAclWrite) mask |= kFileWriteData;
  if (pPerms & kAclExecute) mask |= kFileExecute;
  return mask;
}

std::string upper(const std::string& pText) {
  std::string out = pText;
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Denied letters come first, then the effective ones. For example, allowed 0x23 with denied 0x2
// gives effective 0x21 and the text "-w+r+x". A mask that covers kFileAllAccess, or equals
// kGenericAll, prints "full" even if some bits were denied.
std::string TFileSecurity::RightsText(std::uint32_t pAllowed, std::uint32_t pDenied) {
  std::uint32_t effective = pAllowed & ~pDenied;
  if ((effective & kFileAllAccess) == kFileAllAccess || effective == kGenericAll) return "full";
  static constexpr struct {
    std::uint32_t bit;
    char letter;
  } kLetters[] = {{kFileReadData, 'r'}, {kFileWriteData, 'w'}, {kFileExecute, 'x'}};
  std::string text;
  for (const auto& l : kLetters)
    if (pDenied & l.bit) text += std::string("-") + l.letter;
  for (const auto& l : kLetters)
    if (effective & l.bit) text += std::string("+") + l.letter;
  return text;
}

std::string TFileSecurity::GetPermissions(const std::string& pFullPath,
                                          TAclInheritance pInheritance,
                                          const std::string& pSeparator) {
  // The ACL is read before the inheritance check, so aiInheritedOnly still raises EOSError when
  // the ACL cannot be read. aiAll and aiNonInheritedOnly behave the same.
  auto acl = platform::file_access_acl(pFullPath);
  if (!acl) throw EOSError(acl.error(), pFullPath);
  // POSIX ACL entries are never inherited: they are copied from the folder's default ACL.
  if (pInheritance == TAclInheritance::aiInheritedOnly) return "";

  // Without a kMask entry, mask stays 7, the value that named users and all groups are ANDed with
  // below.
  std::uint8_t mask = 7;
  for (const auto& e : *acl)
    if (e.tag == platform::AclTag::kMask) mask = e.perms;

  // Keyed by SID, not by name: a user and a group may share a name.
  std::vector<TTrusteeRights> trustees;
  for (const auto& e : *acl) {
    std::string sid;
    std::uint8_t perms = e.perms;
    // The owner and "other" entries are not limited by the mask, but named users, the owning group
    // and named groups are. An owner and a named user with the same uid share one SID, so their
    // bits are OR'd together.
    switch (e.tag) {
      case platform::AclTag::kOwner:
        sid = UserSid(e.id);
        break;
      case platform::AclTag::kNamedUser:
        sid = UserSid(e.id);
        perms &= mask;
        break;
      case platform::AclTag::kOwningGroup:
      case platform::AclTag::kNamedGroup:
        sid = GroupSid(e.id);
        perms &= mask;
        break;
      case platform::AclTag::kOther:
        sid = kEveryoneSid;
        break;
      case platform::AclTag::kMask:
        continue;
    }
    auto it = std::find_if(trustees.begin(), trustees.end(),
                           [&](const TTrusteeRights& t) { return t.fSid == sid; });
    if (it == trustees.end()) {
      std::string name = LogonNameToText(TSID2Username::GetLogonName(sid, pFullPath));
      // A SID whose name text is empty is not added. A later entry with the same SID therefore
      // looks the name up again rather than merging.
      if (name.empty()) continue;
      trustees.push_back({sid, name, 0});
      it = std::prev(trustees.end());
    }
    it->fPerms |= perms;
  }

  // The sort is stable, so a user and a group whose names differ only in case, or not at all, keep
  // their ACL order.
  std::stable_sort(trustees.begin(), trustees.end(),
                   [](const TTrusteeRights& a, const TTrusteeRights& b) {
                     return upper(a.fName) < upper(b.fName);
                   });
  const std::string separator = pSeparator.empty() ? " | " : pSeparator;
  std::string text;
  for (const auto& t : trustees) {
    // POSIX ACLs only grant: nothing is denied.
    std::string rights = RightsText(access_mask(t.fPerms), 0);
    // A trustee left with no bits, for example a named user whose bits the mask clears entirely,
    // is omitted along with its separator.
    if (rights.empty()) continue;
    if (!text.empty()) text += separator;
    text += t.fName + ": " + rights;
  }
  return text;
}

}  // namespace qor::metadata
