/*
 * Wraps the Linux calls a walk needs for folders and metadata. Folders are opened as descriptors
 * and read either in raw getdents64 batches or through a DIR stream, and their entries are statted
 * relative to the open folder. Every path-taking call first goes through posix::TAtPath, which
 * yields a folder descriptor and name (or a path for calls that take only paths); a failure there
 * is returned before any system call. statx or fstatat results are converted into TFileStat, and
 * errors come back as Result failures built from errno through fail.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/files.hpp"
#include "platform/posix/long_path.hpp"

namespace qor::platform {
namespace {

// pFolderMissing is passed on to error_from_errno with the errno value.
template <class T>
Result<T> fail(int pErrno, bool pFolderMissing = false) {
  return Result<T>::failure(error_from_errno(pErrno, pFolderMissing));
}

// Masks with S_IFMT so permission bits do not affect the match.
TEntryType type_from_mode(mode_t pMode) {
  switch (pMode & S_IFMT) {
    case S_IFREG:
      return TEntryType::etRegular;
    case S_IFDIR:
      return TEntryType::etDirectory;
    case S_IFLNK:
      return TEntryType::etSymlink;
    case S_IFCHR:
      return TEntryType::etCharDevice;
    case S_IFBLK:
      return TEntryType::etBlockDevice;
    case S_IFIFO:
      return TEntryType::etFifo;
    case S_IFSOCK:
      return TEntryType::etSocket;
    default:
      return TEntryType::etUnknown;
  }
}

// File systems that do not fill d_type give DT_UNKNOWN, which maps to etUnknown, so the type is
// then not known from the listing alone.
TEntryType type_from_dtype(unsigned char pType) {
  switch (pType) {
    case DT_REG:
      return TEntryType::etRegular;
    case DT_DIR:
      return TEntryType::etDirectory;
    case DT_LNK:
      return TEntryType::etSymlink;
    case DT_CHR:
      return TEntryType::etCharDevice;
    case DT_BLK:
      return TEntryType::etBlockDevice;
    case DT_FIFO:
      return TEntryType::etFifo;
    case DT_SOCK:
      return TEntryType::etSocket;
    default:
      return TEntryType::etUnknown;
  }
}

TQorFileTime from_statx_time(const struct statx_timestamp& pTs) {
  return TQorFileTime::FromUnix(pTs.tv_sec, pTs.tv_nsec);
}

// Layout of one getdents64 record. Records vary in length by d_reclen, and d_name is
// NUL-terminated inside the record.
struct linux_dirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

int open_folder_flags(const TOpenFolderOptions& pOptions) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  // Without following, a link fails to open with ELOOP, which OpenFolderAt reports as ENOTDIR.
  if (!pOptions.fFollowLinks) flags |= O_NOFOLLOW;
  return flags;
}

// Runs a *at call with the empty-path convention: an empty name means pDirFd itself.
const char* name_or_dot(const std::string& pName) { return pName.empty() ? "." : pName.c_str(); }

}  // namespace

void TFileDescriptor::Close() {
  if (fFd >= 0) ::close(fFd);
  fFd = -1;
}

Result<TFileDescriptor> OpenFolderAt(int pDirFd, const std::string& pName,
                                     TOpenFolderOptions pOptions) {
  int flags = open_folder_flags(pOptions);
  int fd = -1;
  posix::TAtPath at(pDirFd, pName);
  if (at.error()) return fail<TFileDescriptor>(at.error(), true);
  // O_NOATIME is tried first; EPERM falls through to a plain open, while any other error is final.
  if (pOptions.fNoAccessTime) {
    // Only the owner (or a privileged process) may ask for O_NOATIME.
    fd = ::openat(at.dir(), name_or_dot(at.name()), flags | O_NOATIME);
    if (fd < 0 && errno != EPERM) {
      if (errno == ELOOP && !pOptions.fFollowLinks) return fail<TFileDescriptor>(ENOTDIR);
      return fail<TFileDescriptor>(errno, true);
    }
  }
  // Reached when O_NOATIME was not asked for or was refused with EPERM.
  if (fd < 0) fd = ::openat(at.dir(), name_or_dot(at.name()), flags);
  if (fd < 0) {
    // O_NOFOLLOW on a link gives ELOOP: the name is no folder to open.
    if (errno == ELOOP && !pOptions.fFollowLinks) return fail<TFileDescriptor>(ENOTDIR);
    return fail<TFileDescriptor>(errno, true);
  }
  return TFileDescriptor(fd);
}

Result<TFileDescriptor> OpenParentFolder(int pChildFd) {
  // ".." is resolved by the kernel from the child descriptor, so this works whatever the depth or
  // name of the child.
  int fd = ::openat(pChildFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail<TFileDescriptor>(errno, true);
  return TFileDescriptor(fd);
}

Result<bool> TDirectoryBatch::Read(int pDirFd) {
  // One 64 KiB buffer per thread for the call; the batch keeps only the bytes it got, so a
  // deep walk holds little memory per open level. Left uninitialised: the kernel writes what
  // is read, and zeroing it touched all its pages at the first folder.
  thread_local const auto scratch = std::make_unique_for_overwrite<char[]>(kBatchSize);
  // Resetting first means a failed read leaves an empty batch instead of stale entries.
  fPos = 0;
  fUsed = 0;
  long n;
  do {
    n = ::syscall(SYS_getdents64, pDirFd, scratch.get(), kBatchSize);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fail<bool>(errno, true);
  // Only the n bytes received are copied, so each batch holds memory in proportion to its entries,
  // not 64 KiB.
  fBuffer.assign(scratch.get(), scratch.get() + n);
  fUsed = static_cast<std::size_t>(n);
  // A return of 0 from getdents64 is the end of the folder, reported as false.
  return n > 0;
}

bool TDirectoryBatch::NextEntry(TDirEntry& pEntry) {
  if (fPos >= fUsed) return false;
  // Entries are decoded in place from fBuffer; fPos always lands at a record start because it
  // advances by d_reclen.
  const auto* d = reinterpret_cast<const linux_dirent64*>(fBuffer.data() + fPos);
  // The name views fBuffer and stays valid only until the next Read or Release.
  pEntry.fName = std::string_view(d->d_name);
  pEntry.fType = type_from_dtype(d->d_type);
  pEntry.fInode = d->d_ino;
  // d_off is the folder position after this entry; SeekFolder to it resumes with the next one.
  pEntry.fNextOffset = d->d_off;
  fPos += d->d_reclen;
  return true;
}

void TDirectoryBatch::Release() {
  // Swapping with an empty vector frees the capacity, which clear() would keep.
  std::vector<char>().swap(fBuffer);
  fUsed = fPos = 0;
}

Result<bool> SeekFolder(int pDirFd, std::int64_t pOffset) {
  if (::lseek(pDirFd, pOffset, SEEK_SET) < 0) return fail<bool>(errno);
  return true;
}

Result<std::int64_t> TellFolder(int pDirFd) {
  off_t pos = ::lseek(pDirFd, 0, SEEK_CUR);
  if (pos < 0) return fail<std::int64_t>(errno);
  return static_cast<std::int64_t>(pos);
}

Result<TFileStat> StatAt(int pDirFd, const std::string& pName, std::uint32_t pFields,
                         bool pFollowLinks) {
  // STATX_TYPE is always requested. A field not requested in pFields is still copied from whatever
  // statx filled, and fMask records what was asked for rather than what was returned.
  unsigned mask = STATX_TYPE;
  if (pFields & sfType) mask |= STATX_MODE;
  if (pFields & sfSize) mask |= STATX_SIZE | STATX_BLOCKS;
  if (pFields & sfTimes) mask |= STATX_ATIME | STATX_MTIME;
  if (pFields & sfBirth) mask |= STATX_BTIME;
  if (pFields & sfLinks) mask |= STATX_NLINK;
  if (pFields & sfOwner) mask |= STATX_UID | STATX_GID;
  if (pFields & sfInode) mask |= STATX_INO;
  int flags = AT_STATX_SYNC_AS_STAT | (pFollowLinks ? 0 : AT_SYMLINK_NOFOLLOW);
  // With AT_EMPTY_PATH an empty name stats pDirFd itself; StatDescriptor relies on this.
  if (pName.empty()) flags |= AT_EMPTY_PATH;
  struct statx sx {};
  posix::TAtPath at(pDirFd, pName);
  if (at.error()) return fail<TFileStat>(at.error());
  if (::statx(at.dir(), at.name(), flags, mask, &sx) != 0) return fail<TFileStat>(errno);
  TFileStat st;
  st.fMask = pFields;
  st.fType = type_from_mode(sx.stx_mode);
  // 07777 keeps the permissions plus the setuid, setgid and sticky bits and drops the type.
  st.fMode = sx.stx_mode & 07777;
  st.fLinks = sx.stx_nlink;
  st.fUid = sx.stx_uid;
  st.fGid = sx.stx_gid;
  st.fSize = static_cast<std::int64_t>(sx.stx_size);
  // Block counts are in 512-byte units, whatever the file system's block size.
  st.fAllocated = static_cast<std::int64_t>(sx.stx_blocks) * 512;
  st.fAccessTime = from_statx_time(sx.stx_atime);
  // The modification time is what goes into fChangeTime.
  st.fChangeTime = from_statx_time(sx.stx_mtime);
  // The birth time is set only when the file system returned one; otherwise fCreationTime keeps
  // its default.
  if (sx.stx_mask & STATX_BTIME) st.fCreationTime = from_statx_time(sx.stx_btime);
  st.fInode = sx.stx_ino;
  // Major goes in the high 32 bits and minor in the low: major 8, minor 1 gives 0x800000001.
  st.fDevice = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  // An attribute bit counts only when stx_attributes_mask says the file system reports it.
  st.fCompressed = (sx.stx_attributes_mask & STATX_ATTR_COMPRESSED) &&
                   (sx.stx_attributes & STATX_ATTR_COMPRESSED);
  st.fEncrypted =
      (sx.stx_attributes_mask & STATX_ATTR_ENCRYPTED) && (sx.stx_attributes & STATX_ATTR_ENCRYPTED);
  st.fImmutable =
      (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
  st.fBlockSize = sx.stx_blksize;
  return st;
}

Result<TFileStat> LegacyStatAt(int pDirFd, const std::string& pName, bool pFollowLinks) {
  struct stat s {};
  int flags = pFollowLinks ? 0 : AT_SYMLINK_NOFOLLOW;
  if (pName.empty()) flags |= AT_EMPTY_PATH;
  posix::TAtPath at(pDirFd, pName);
  if (at.error()) return fail<TFileStat>(at.error());
  if (::fstatat(at.dir(), at.name(), &s, flags) != 0) return fail<TFileStat>(errno);
  TFileStat st;
  // fstatat has no birth time, so every field except sfBirth is marked as filled.
  st.fMask = sfAll & ~sfBirth;
  st.fType = type_from_mode(s.st_mode);
  st.fMode = s.st_mode & 07777;
  st.fLinks = s.st_nlink;
  st.fUid = s.st_uid;
  st.fGid = s.st_gid;
  st.fSize = s.st_size;
  st.fAllocated = static_cast<std::int64_t>(s.st_blocks) * 512;
  st.fAccessTime = TQorFileTime::FromTimespec(s.st_atim);
  st.fChangeTime = TQorFileTime::FromTimespec(s.st_mtim);
  st.fInode = s.st_ino;
  // st_dev is stored as the kernel encodes it, not in the major/minor packing StatAt builds.
  st.fDevice = s.st_dev;
  st.fBlockSize = static_cast<std::uint32_t>(s.st_blksize);
  return st;
}

Result<TFileStat> StatDescriptor(int pFd, std::uint32_t pFields) {
  return StatAt(pFd, "", pFields, false);
}

Result<TUserXattrs> UserXattrsAt(int pDirFd, const std::string& pName) {
  // The xattr calls take paths only; /proc/self/fd keeps the path short at any depth.
  posix::TAtPath at(pDirFd, pName);
  if (at.error()) return fail<TUserXattrs>(at.error());
  const std::string path = at.path();
  // Names come back as a run of NUL-terminated strings; the buffer starts at 1 KiB.
  std::vector<char> names(1024);
  ssize_t n;
  for (;;) {
    n = ::llistxattr(path.c_str(), names.data(), names.size());
    if (n >= 0) break;
    if (errno == ERANGE) {
      // On ERANGE the needed size is asked for and the list is read again; the loop repeats if the
      // list grew in between.
      ssize_t need = ::llistxattr(path.c_str(), nullptr, 0);
      if (need < 0) return fail<TUserXattrs>(errno);
      names.resize(static_cast<std::size_t>(need) + 1);
      continue;
    }
    // A file system without xattr support yields zero count and size, not an error.
    if (errno == ENOTSUP) return TUserXattrs{};
    return fail<TUserXattrs>(errno);
  }
  TUserXattrs result;
  for (ssize_t i = 0; i < n;) {
    const char* name = names.data() + i;
    std::size_t len = std::strlen(name);
    // Only the user namespace counts; security, system and trusted names are skipped.
    if (std::strncmp(name, "user.", 5) == 0) {
      ++result.fCount;
      ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
      // A value that cannot be read, or an empty one, adds nothing to the total.
      if (size > 0) result.fTotalSize += size;
    }
    i += static_cast<ssize_t>(len) + 1;
  }
  return result;
}

Result<std::string> ReadLinkAt(int pDirFd, const std::string& pName) {
  std::vector<char> buf(256);
  posix::TAtPath at(pDirFd, pName);
  if (at.error()) return fail<std::string>(at.error());
  for (;;) {
    ssize_t n = ::readlinkat(at.dir(), at.name(), buf.data(), buf.size());
    if (n < 0) return fail<std::string>(errno);
    // A result that fills the buffer may be cut off, so the buffer doubles from 256 to 512 and so
    // on until the target fits with room to spare.
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

Result<std::int64_t> ClusterSizeOf(int pFd) {
  struct statvfs v {};
  if (::fstatvfs(pFd, &v) != 0) return fail<std::int64_t>(errno);
  // f_frsize is preferred; f_bsize is used when the fragment size is reported as 0.
  return static_cast<std::int64_t>(v.f_frsize ? v.f_frsize : v.f_bsize);
}

Result<TDirStream> TDirStream::Open(int pDirFd, const std::string& pName,
                                    TOpenFolderOptions pOptions) {
  auto fd = OpenFolderAt(pDirFd, pName, pOptions);
  if (!fd) return Result<TDirStream>::failure(fd.error());
  // fdopendir takes over the descriptor it is given, and the TFileDescriptor closes its own one on
  // return, so the stream gets a duplicate.
  int raw = ::dup(fd->get());
  if (raw < 0) return fail<TDirStream>(errno);
  DIR* dir = ::fdopendir(raw);
  if (!dir) {
    int err = errno;
    ::close(raw);
    return fail<TDirStream>(err);
  }
  TDirStream stream;
  stream.fDir = dir;
  return stream;
}

int TDirStream::fd() const { return fDir ? ::dirfd(static_cast<DIR*>(fDir)) : -1; }

bool TDirStream::Next(TDirEntry& pEntry) {
  if (!fDir) return false;
  // errno is cleared so that, after a false return, 0 means the end of the folder and any other
  // value means readdir failed.
  errno = 0;
  struct dirent* d = ::readdir(static_cast<DIR*>(fDir));
  if (!d) return false;
  // The name views readdir's buffer and is valid only until the next Next or Close.
  pEntry.fName = std::string_view(d->d_name);
  pEntry.fType = type_from_dtype(d->d_type);
  pEntry.fInode = d->d_ino;
  pEntry.fNextOffset = d->d_off;
  return true;
}

void TDirStream::Close() {
  // closedir also closes the duplicated descriptor.
  if (fDir) ::closedir(static_cast<DIR*>(fDir));
  fDir = nullptr;
}

}  // namespace qor::platform
