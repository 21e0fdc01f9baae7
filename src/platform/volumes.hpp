#pragma once
// Volume facts in Windows terms: what GetVolumeInformationW, GetDiskFreeSpace(Ex)W,
// GetDriveTypeW and GetVolumePathNameW answer. On POSIX the volume of a path is the mount
// with the longest mount point that prefixes it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.hpp"
#include "platform/system.hpp"  // path_delimiter

namespace qor::platform {

// GetDriveTypeW results.
inline constexpr std::uint32_t kDriveUnknown = 0;
inline constexpr std::uint32_t kDriveNoRootDir = 1;
inline constexpr std::uint32_t kDriveRemovable = 2;
inline constexpr std::uint32_t kDriveFixed = 3;
inline constexpr std::uint32_t kDriveRemote = 4;
inline constexpr std::uint32_t kDriveCdRom = 5;
inline constexpr std::uint32_t kDriveRamDisk = 6;

// File-system flags of GetVolumeInformationW that have a POSIX source.
inline constexpr std::uint32_t kFileCaseSensitiveSearch = 0x1;
inline constexpr std::uint32_t kFileCasePreservedNames = 0x2;
inline constexpr std::uint32_t kFileReadOnlyVolume = 0x80000;

// One line of /proc/self/mountinfo.
struct MountInfo {
  std::string mount_point;  // unescaped, no trailing "/" except for "/" itself
  std::string fs_type;
  std::string source;
  unsigned dev_major = 0;
  unsigned dev_minor = 0;
};

// Parses mountinfo text; malformed lines are skipped.
std::vector<MountInfo> parse_mountinfo(std::string_view pText);

// The mount whose mount point is the longest prefix of the absolute path `pPath` (on
// component boundaries); among equal mount points the last one (the mount on top) wins.
std::optional<MountInfo> find_mount(const std::vector<MountInfo>& pMounts, std::string_view pPath);

// The drive type of a file system: network types are remote, iso9660/udf CD-ROM,
// tmpfs/ramfs RAM disk, others removable or fixed on a block device, else unknown.
std::uint32_t drive_type_for(std::string_view pFsType, bool pOnBlockDevice, bool pRemovable);

// The mount that holds `pPath` (symbolic links resolved when the path exists).
Result<MountInfo> mount_of_path(const std::string& pPath);

struct VolumeDetails {
  std::string volume_name;
  std::uint32_t serial_number = 0;
  std::uint32_t flags = 0;
  std::string file_system;
};

// GetVolumeInformationW.
Result<VolumeDetails> get_volume_information(const std::string& pPath);

struct DiskGeometry {
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t bytes_per_sector = 0;
};

// GetDiskFreeSpaceW (the cluster geometry only).
Result<DiskGeometry> get_disk_geometry(const std::string& pPath);

struct DiskSpace {
  std::int64_t total_bytes = 0;
  std::int64_t free_bytes_available = 0;
};

// GetDiskFreeSpaceExW with critical-error dialogs suppressed. May block on a hung mount.
Result<DiskSpace> get_disk_free_space(const std::string& pPath);

// GetDriveTypeW. May block on a hung mount.
std::uint32_t get_drive_type(const std::string& pPath);

// The root of the volume that holds the path, with a trailing delimiter; "" when unknown.
// Windows: the drive or share part, or GetVolumePathNameW for "\\?\" paths; POSIX: the
// mount point.
std::string volume_root_of(const std::string& pPath);

// Whether the path is absolute in this system's terms (URLs are judged above this layer).
bool is_rooted_path(const std::string& pPath);

// Whether path names of this system compare ignoring case.
bool path_names_ignore_case();

// Whether paths of this system start with drive letters ("C:").
bool has_drive_letters();

// Opens the folder for listing and closes it at once (FindFirstFileW on "folder\*").
ErrorCode probe_folder(const std::string& pPath);

// Whether the process runs with administrative rights (IsUserAnAdmin).
bool user_is_admin();

// Reconnects a remembered network drive letter. Systems without drive letters have no
// remembered mapping: 67 (ERROR_BAD_NET_NAME).
ErrorCode refresh_network_drive_mapping(char pLetter, bool pInteractive);

}  // namespace qor::platform
