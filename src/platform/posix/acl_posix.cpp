/*
 * Reports a file's owner, group and mode, and the entries of its POSIX access ACL translated from
 * libacl into AclEntry values. Where the file system has no ACL support, the three entries implied
 * by the permission bits are returned instead. libacl objects are either held in AclHandle or
 * released with acl_free right after use.
 */
#include <acl/libacl.h>
#include <sys/acl.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/acl.hpp"
#include "platform/posix/long_path.hpp"

namespace qor::platform {
namespace {

// Deleter that lets a unique_ptr own an acl_t and release it through acl_free on every return
// path.
struct AclFree {
  void operator()(void* p) const { acl_free(p); }
};
using AclHandle = std::unique_ptr<std::remove_pointer_t<acl_t>, AclFree>;

// Takes one three-bit rwx group out of a mode. For mode 0754, shift 6 gives 7, shift 3 gives 5 and
// shift 0 gives 4.
std::uint8_t mode_perms(mode_t pMode, int pShift) {
  return static_cast<std::uint8_t>((pMode >> pShift) & 7);
}

std::vector<AclEntry> entries_from_mode(const struct stat& pStat) {
  return {
      {AclTag::kOwner, pStat.st_uid, mode_perms(pStat.st_mode, 6)},
      {AclTag::kOwningGroup, pStat.st_gid, mode_perms(pStat.st_mode, 3)},
      {AclTag::kOther, 0, mode_perms(pStat.st_mode, 0)},
  };
}

// Returns 0 when the permission set cannot be read. acl_get_perm counts only when it returns 1, so
// an error on a single bit leaves that bit clear.
std::uint8_t entry_perms(acl_entry_t pEntry) {
  acl_permset_t set;
  if (acl_get_permset(pEntry, &set) != 0) return 0;
  std::uint8_t perms = 0;
  if (acl_get_perm(set, ACL_READ) == 1) perms |= kAclRead;
  if (acl_get_perm(set, ACL_WRITE) == 1) perms |= kAclWrite;
  if (acl_get_perm(set, ACL_EXECUTE) == 1) perms |= kAclExecute;
  return perms;
}

}  // namespace

Result<FileOwnership> file_ownership(const std::string& pPath) {
  struct stat st {};
  posix::TAtPath at(kCurrentFolderFd, pPath);
  if (at.error()) return Result<FileOwnership>::failure(error_from_errno(at.error()));
  // The item itself: a symbolic link has an owner of its own, also when it dangles.
  if (::fstatat(at.dir(), at.name(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return Result<FileOwnership>::failure(error_from_errno(errno));
  // st_mode is passed whole, so the file type bits come along with the permissions.
  return FileOwnership{st.st_uid, st.st_gid, static_cast<std::uint32_t>(st.st_mode)};
}

Result<std::vector<AclEntry>> file_access_acl(const std::string& pPath) {
  using R = Result<std::vector<AclEntry>>;
  struct stat st {};
  posix::TAtPath at(kCurrentFolderFd, pPath);
  if (at.error()) return R::failure(error_from_errno(at.error()));
  // Unlike file_ownership, this stat follows links, just as acl_get_file does, so the owner ids
  // belong to the same object as the ACL.
  if (::fstatat(at.dir(), at.name(), &st, 0) != 0) return R::failure(error_from_errno(errno));
  AclHandle acl(acl_get_file(at.path().c_str(), ACL_TYPE_ACCESS));
  if (!acl) {
    // With no ACL support, the mode bits give the answer instead of an error.
    if (errno == ENOTSUP || errno == ENOSYS) return entries_from_mode(st);
    return R::failure(error_from_errno(errno));
  }
  std::vector<AclEntry> entries;
  acl_entry_t entry;
  // acl_get_entry returns 1 while entries remain; 0 at the end and -1 on error both stop the loop.
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl.get(), which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) != 0) continue;
    AclEntry out;
    out.perms = entry_perms(entry);
    switch (tag) {
      case ACL_USER_OBJ:
        out.tag = AclTag::kOwner;
        // The owner entry carries no qualifier, so its id comes from the stat.
        out.id = st.st_uid;
        break;
      case ACL_GROUP_OBJ:
        out.tag = AclTag::kOwningGroup;
        out.id = st.st_gid;
        break;
      case ACL_MASK:
        out.tag = AclTag::kMask;
        break;
      case ACL_OTHER:
        out.tag = AclTag::kOther;
        break;
      case ACL_USER:
      case ACL_GROUP: {
        out.tag = tag == ACL_USER ? AclTag::kNamedUser : AclTag::kNamedGroup;
        void* qualifier = acl_get_qualifier(entry);
        // A named entry whose id cannot be read is left out rather than reported with a wrong id.
        if (!qualifier) continue;
        // uid_t and gid_t are both 32-bit ids.
        out.id = *static_cast<id_t*>(qualifier);
        acl_free(qualifier);
        break;
      }
      default:
        // Tags outside the six handled are skipped.
        continue;
    }
    entries.push_back(out);
  }
  return entries;
}

}  // namespace qor::platform
