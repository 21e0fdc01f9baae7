// Volumes on POSIX: /proc/self/mountinfo for the mount of a path, statvfs for sizes and the
// serial, /dev/disk/by-label for labels, sysfs for removable block devices.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/volumes.hpp"

namespace qor::platform {
namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string unescape_octal(std::string_view pText) {
  // Only a backslash followed by three octal digits is decoded; any other backslash is copied as
  // is.
  std::string out;
  out.reserve(pText.size());
  for (std::size_t i = 0; i < pText.size(); ++i) {
    auto is_oct = [](char c) { return c >= '0' && c <= '7'; };
    if (pText[i] == '\\' && i + 3 < pText.size() && is_oct(pText[i + 1]) && is_oct(pText[i + 2]) &&
        is_oct(pText[i + 3])) {
      // For example, "\040" becomes 0*64 + 4*8 + 0 = 32, a blank.
      out += static_cast<char>((pText[i + 1] - '0') * 64 + (pText[i + 2] - '0') * 8 +
                               (pText[i + 3] - '0'));
      i += 3;
      continue;
    }
    out += pText[i];
  }
  return out;
}

// udev escapes label characters as \xNN.
std::string unescape_hex(std::string_view pText) {
  std::string out;
  for (std::size_t i = 0; i < pText.size(); ++i) {
    if (pText[i] == '\\' && i + 3 < pText.size() && pText[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(pText[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(pText[i + 3]))) {
      // For example, "\x2f" becomes 2*16 + 15 = 47, the character '/'.
      out += static_cast<char>(std::stoi(std::string(pText.substr(i + 2, 2)), nullptr, 16));
      i += 3;
      continue;
    }
    out += pText[i];
  }
  return out;
}

// Fields are split on spaces only. Runs of spaces collapse and no empty field is produced.
std::vector<std::string_view> split_blanks(std::string_view pLine) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < pLine.size()) {
    while (i < pLine.size() && pLine[i] == ' ') ++i;
    std::size_t start = i;
    while (i < pLine.size() && pLine[i] != ' ') ++i;
    if (i > start) fields.push_back(pLine.substr(start, i - start));
  }
  return fields;
}

// Accepts decimal digits only. Empty text, a sign, or a value past UINT_MAX (checked after each
// digit) returns false and leaves pValue untouched.
bool parse_unsigned(std::string_view pText, unsigned& pValue) {
  if (pText.empty()) return false;
  unsigned long value = 0;
  for (char c : pText) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > UINT_MAX) return false;
  }
  pValue = static_cast<unsigned>(value);
  return true;
}

std::string real_path_or_self(const std::string& pPath) {
  std::array<char, PATH_MAX> buf{};
  // When realpath fails, for example for a path that does not exist, the path is returned
  // unresolved.
  if (::realpath(pPath.c_str(), buf.data())) return buf.data();
  return pPath;
}

Result<std::string> read_file_text(const char* pPath) {
  std::ifstream in(pPath, std::ios::binary);
  if (!in) return Result<std::string>::failure(error_from_errno(errno));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Result<struct statvfs> stat_volume(const std::string& pPath) {
  struct statvfs st {};
  int rc;
  do {
    // statvfs is retried while it is interrupted by a signal.
    rc = ::statvfs(pPath.c_str(), &st);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return Result<struct statvfs>::failure(error_from_errno(errno, true));
  return st;
}

// The block device behind a mount, if any.
std::optional<dev_t> block_device_of(const MountInfo& pMount) {
  struct stat st {};
  // A source that is itself a block special file gives its device number directly.
  if (!pMount.source.empty() && pMount.source.front() == '/' &&
      ::stat(pMount.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
    return st.st_rdev;
  // Otherwise the mount's major:minor is used, but only when sysfs lists it as a block device.
  // Mounts with major 0 are skipped.
  if (pMount.dev_major != 0) {
    std::string sys = "/sys/dev/block/" + std::to_string(pMount.dev_major) + ":" +
                      std::to_string(pMount.dev_minor);
    if (::access(sys.c_str(), F_OK) == 0) return makedev(pMount.dev_major, pMount.dev_minor);
  }
  return std::nullopt;
}

// A partition has no "removable" file of its own; its disk is the parent folder.
bool is_removable(dev_t pDevice) {
  std::string sys =
      "/sys/dev/block/" + std::to_string(major(pDevice)) + ":" + std::to_string(minor(pDevice));
  // The first removable file that can be read decides; text starting with '1' means removable. If
  // neither file can be read, the device counts as fixed.
  for (const char* rel : {"/removable", "/../removable"}) {
    auto text = read_file_text((sys + rel).c_str());
    if (text.ok()) return !text->empty() && text->front() == '1';
  }
  return false;
}

// Returns the label whose /dev/disk/by-label link resolves to the same path as the mount source,
// or "" when the source is not a path or no link matches.
std::string label_of(const MountInfo& pMount) {
  if (pMount.source.empty() || pMount.source.front() != '/') return "";
  std::string device = real_path_or_self(pMount.source);
  const std::string folder = "/dev/disk/by-label";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return "";
  std::string label;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (real_path_or_self(folder + "/" + name) == device) {
      label = unescape_hex(name);
      break;
    }
  }
  ::closedir(dir);
  return label;
}

}  // namespace

std::vector<MountInfo> parse_mountinfo(std::string_view pText) {
  std::vector<MountInfo> mounts;
  std::size_t pos = 0;
  while (pos < pText.size()) {
    std::size_t end = pText.find('\n', pos);
    if (end == std::string_view::npos) end = pText.size();
    auto fields = split_blanks(pText.substr(pos, end - pos));
    pos = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source super
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // A line needs the six fixed fields plus "-", type and source after it; otherwise it is
    // skipped.
    if (fields.size() < 7 || dash + 2 >= fields.size()) continue;
    MountInfo mount;
    auto dev = fields[2];
    auto colon = dev.find(':');
    if (colon == std::string_view::npos || !parse_unsigned(dev.substr(0, colon), mount.dev_major) ||
        !parse_unsigned(dev.substr(colon + 1), mount.dev_minor))
      continue;
    mount.mount_point = unescape_octal(fields[4]);
    // Mount points that are not absolute are skipped.
    if (mount.mount_point.empty() || mount.mount_point.front() != '/') continue;
    // Trailing slashes are stripped, but "/" itself is kept.
    while (mount.mount_point.size() > 1 && mount.mount_point.back() == '/')
      mount.mount_point.pop_back();
    mount.fs_type = unescape_octal(fields[dash + 1]);
    mount.source = unescape_octal(fields[dash + 2]);
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

std::optional<MountInfo> find_mount(const std::vector<MountInfo>& pMounts, std::string_view pPath) {
  const MountInfo* best = nullptr;
  for (const auto& mount : pMounts) {
    const std::string& mp = mount.mount_point;
    // A match must end at a component boundary. With "/" and "/home" mounted, "/home2/x" is
    // covered only by "/", because the character after "/home" is '2', not '/'.
    bool covers = mp == "/" ? !pPath.empty() && pPath.front() == '/'
                            : pPath.substr(0, mp.size()) == mp &&
                                  (pPath.size() == mp.size() || pPath[mp.size()] == '/');
    // Using >= lets a later line with an equally long mount point replace an earlier one.
    if (covers && (!best || mp.size() >= best->mount_point.size())) best = &mount;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::uint32_t drive_type_for(std::string_view pFsType, bool pOnBlockDevice, bool pRemovable) {
  static constexpr std::string_view kRemote[] = {"cifs",       "smb3",          "smbfs", "9p",
                                                 "fuse.sshfs", "davfs",         "ceph",  "afs",
                                                 "glusterfs",  "fuse.glusterfs"};
  // Any type starting with "nfs" (nfs, nfs4, ...) counts as remote.
  if (pFsType.substr(0, 3) == "nfs") return kDriveRemote;
  for (auto remote : kRemote)
    if (pFsType == remote) return kDriveRemote;
  if (pFsType == "iso9660" || pFsType == "udf") return kDriveCdRom;
  if (pFsType == "tmpfs" || pFsType == "ramfs") return kDriveRamDisk;
  // Block-backed file systems that none of the lists above matched land here.
  if (pOnBlockDevice) return pRemovable ? kDriveRemovable : kDriveFixed;
  return kDriveUnknown;
}

Result<MountInfo> mount_of_path(const std::string& pPath) {
  auto text = read_file_text("/proc/self/mountinfo");
  if (!text.ok()) return Result<MountInfo>::failure(text.error());
  // The path is resolved first, so a symbolic link counts under the mount of its target.
  auto mount = find_mount(parse_mountinfo(*text), real_path_or_self(pPath));
  if (!mount) return Result<MountInfo>::failure(kErrorPathNotFound);
  return *mount;
}

Result<VolumeDetails> get_volume_information(const std::string& pPath) {
  auto st = stat_volume(pPath);
  if (!st.ok()) return Result<VolumeDetails>::failure(st.error());
  auto mount = mount_of_path(pPath);
  if (!mount.ok()) return Result<VolumeDetails>::failure(mount.error());
  VolumeDetails details;
  details.file_system = mount->fs_type;
  details.volume_name = label_of(*mount);
  // The file-system id is narrowed to 32 bits.
  details.serial_number = static_cast<std::uint32_t>(st->f_fsid);
  // POSIX names always compare case-sensitively and keep their case, so both flags are set
  // unconditionally.
  details.flags = kFileCaseSensitiveSearch | kFileCasePreservedNames;
  if (st->f_flag & ST_RDONLY) details.flags |= kFileReadOnlyVolume;
  return details;
}

Result<DiskGeometry> get_disk_geometry(const std::string& pPath) {
  auto st = stat_volume(pPath);
  if (!st.ok()) return Result<DiskGeometry>::failure(st.error());
  // One "sector" per cluster: the fundamental block is the allocation unit.
  DiskGeometry geometry;
  geometry.sectors_per_cluster = 1;
  geometry.bytes_per_sector =
      static_cast<std::uint32_t>(st->f_frsize > UINT32_MAX ? UINT32_MAX : st->f_frsize);
  return geometry;
}

Result<DiskSpace> get_disk_free_space(const std::string& pPath) {
  auto st = stat_volume(pPath);
  if (!st.ok()) return Result<DiskSpace>::failure(st.error());
  DiskSpace space;
  // Block counts are given in f_frsize units. f_bavail is the space an unprivileged user may use,
  // not all free blocks.
  space.total_bytes = static_cast<std::int64_t>(st->f_blocks * st->f_frsize);
  space.free_bytes_available = static_cast<std::int64_t>(st->f_bavail * st->f_frsize);
  return space;
}

std::uint32_t get_drive_type(const std::string& pPath) {
  auto mount = mount_of_path(pPath);
  // A path whose mount cannot be found reports kDriveNoRootDir, matching Windows for a missing
  // root.
  if (!mount.ok()) return kDriveNoRootDir;
  auto device = block_device_of(*mount);
  return drive_type_for(mount->fs_type, device.has_value(), device && is_removable(*device));
}

std::string volume_root_of(const std::string& pPath) {
  auto mount = mount_of_path(pPath);
  if (!mount.ok()) return "";
  std::string root = mount->mount_point;
  // A trailing '/' is appended; "/" stays "/".
  if (root.back() != '/') root += '/';
  return root;
}

bool is_rooted_path(const std::string& pPath) { return !pPath.empty() && pPath.front() == '/'; }

bool path_names_ignore_case() { return false; }

bool has_drive_letters() { return false; }

ErrorCode probe_folder(const std::string& pPath) {
  DIR* dir = ::opendir(pPath.c_str());
  // Opening the folder alone proves that listing is allowed. The handle is closed again right
  // away.
  if (!dir) return error_from_errno(errno, true);
  ::closedir(dir);
  return kErrorSuccess;
}

// Only an effective uid of 0 counts as administrative.
bool user_is_admin() { return ::geteuid() == 0; }

ErrorCode refresh_network_drive_mapping(char /*pLetter*/, bool /*pInteractive*/) {
  return 67;  // ERROR_BAD_NET_NAME: no remembered mapping
}

}  // namespace qor::platform
