// Volumes by their root: GetVolumePathNameW, GetVolumeInformationW, GetDiskFreeSpace(Ex)W,
// GetDriveTypeW.
#include <shlobj.h>
#include <winnetwk.h>

#include "platform/volumes.hpp"
#include "platform/win32/wide_text.hpp"

namespace qor::platform {
namespace {

// The root of the volume holding pPath ("C:\", "\\server\share\"), "" when there is none.
std::wstring root_of(const std::string& pPath) {
  // Forward slashes are turned into backslashes before the volume lookup.
  std::wstring path = win32::to_wide(pPath);
  for (auto& c : path)
    if (c == L'/') c = L'\\';
  // The root is written with a terminator into a large buffer; wcslen trims the string to it.
  std::wstring root(32768, L'\0');
  if (!GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size()))) return L"";
  root.resize(wcslen(root.c_str()));
  return root;
}

}  // namespace

// Mount tables are a Linux notion: Windows answers by volume root.
std::vector<MountInfo> parse_mountinfo(std::string_view /*pText*/) { return {}; }

// With no mount table, no path is ever found this way.
std::optional<MountInfo> find_mount(const std::vector<MountInfo>& /*pMounts*/,
                                    std::string_view /*pPath*/) {
  return std::nullopt;
}

std::uint32_t drive_type_for(std::string_view /*pFsType*/, bool pOnBlockDevice, bool pRemovable) {
  // The file-system name is ignored. Only the block-device and removable flags choose the type.
  if (!pOnBlockDevice) return kDriveUnknown;
  return pRemovable ? kDriveRemovable : kDriveFixed;
}

Result<MountInfo> mount_of_path(const std::string& pPath) {
  std::wstring root = root_of(pPath);
  // An empty root carries GetVolumePathNameW's error out as the failure.
  if (root.empty()) return win32::last_error<MountInfo>();
  // A failed detail lookup does not fail the mount; fs_type is just left unset.
  auto details = get_volume_information(pPath);
  MountInfo mount;
  mount.mount_point = win32::to_utf8(root);
  if (details) mount.fs_type = details->file_system;
  return mount;
}

Result<VolumeDetails> get_volume_information(const std::string& pPath) {
  std::wstring root = root_of(pPath);
  if (root.empty()) return win32::last_error<VolumeDetails>();
  wchar_t name[MAX_PATH + 1] = {};
  wchar_t file_system[MAX_PATH + 1] = {};
  DWORD serial = 0, max_component = 0, flags = 0;
  // The name and file-system buffers each hold MAX_PATH characters plus a terminator.
  if (!GetVolumeInformationW(root.c_str(), name, MAX_PATH + 1, &serial, &max_component, &flags,
                             file_system, MAX_PATH + 1))
    return win32::last_error<VolumeDetails>();
  VolumeDetails details;
  details.volume_name = win32::to_utf8(name);
  details.serial_number = serial;
  details.flags = flags;
  details.file_system = win32::to_utf8(file_system);
  return details;
}

Result<DiskGeometry> get_disk_geometry(const std::string& pPath) {
  std::wstring root = root_of(pPath);
  if (root.empty()) return win32::last_error<DiskGeometry>();
  DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceW(root.c_str(), &sectors, &bytes, &free_clusters, &clusters))
    return win32::last_error<DiskGeometry>();
  // Only sectors per cluster and bytes per sector are kept; the cluster counts are dropped.
  return DiskGeometry{sectors, bytes};
}

Result<DiskSpace> get_disk_free_space(const std::string& pPath) {
  std::wstring root = root_of(pPath);
  if (root.empty()) return win32::last_error<DiskSpace>();
  ULARGE_INTEGER available{}, total{}, free{};
  // available is what the calling user may use, which can be less than free. free is not returned.
  if (!GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free))
    return win32::last_error<DiskSpace>();
  return DiskSpace{static_cast<std::int64_t>(total.QuadPart),
                   static_cast<std::int64_t>(available.QuadPart)};
}

std::uint32_t get_drive_type(const std::string& pPath) {
  std::wstring root = root_of(pPath);
  // No root means no system call; the no-root-directory drive type is returned directly.
  if (root.empty()) return kDriveNoRootDir;
  return GetDriveTypeW(root.c_str());
}

std::string volume_root_of(const std::string& pPath) { return win32::to_utf8(root_of(pPath)); }

bool is_rooted_path(const std::string& pPath) {
  if (pPath.size() >= 2 && pPath[1] == ':' &&
      ((pPath[0] >= 'A' && pPath[0] <= 'Z') || (pPath[0] >= 'a' && pPath[0] <= 'z')))
    return true;
  if (pPath.rfind("\\\\", 0) == 0) return true;
  return pPath.find("://") != std::string::npos;
}

bool path_names_ignore_case() { return true; }

bool has_drive_letters() { return true; }

ErrorCode probe_folder(const std::string& pPath) {
  std::wstring pattern = win32::long_path(pPath);
  // The pattern becomes "folder\*", adding a backslash only when missing.
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    // Any other failure code is returned as it is. One entry found means the folder can be read.
    return code == ERROR_FILE_NOT_FOUND ? kErrorSuccess : code;  // an empty folder
  }
  FindClose(find);
  return kErrorSuccess;
}

bool user_is_admin() { return IsUserAnAdmin() != FALSE; }

ErrorCode refresh_network_drive_mapping(char pLetter, bool pInteractive) {
  // The mapping is named by its letter and colon, as in "Z:".
  wchar_t local[3] = {static_cast<wchar_t>(pLetter), L':', L'\0'};
  wchar_t remote[MAX_PATH + 1];
  DWORD size = MAX_PATH + 1;
  // A remembered but disconnected mapping reports ERROR_CONNECTION_UNAVAIL and still yields its
  // remote name.
  DWORD code = WNetGetConnectionW(local, remote, &size);
  // Any other lookup failure is reported as a bad network name.
  if (code != NO_ERROR && code != ERROR_CONNECTION_UNAVAIL) return 67;  // ERROR_BAD_NET_NAME
  NETRESOURCEW resource{};
  resource.dwType = RESOURCETYPE_DISK;
  resource.lpLocalName = local;
  resource.lpRemoteName = remote;
  // The remembered remote is reconnected under the same letter. In interactive mode the system may
  // prompt for credentials.
  return WNetAddConnection2W(&resource, nullptr, nullptr, pInteractive ? CONNECT_INTERACTIVE : 0);
}

}  // namespace qor::platform
