/*
 * Answers volume questions for one rooted path by asking the platform layer, and caches each
 * answer in the base class's TOptionalValue fields. Name, serial number, file system, flags and
 * whether folders take space are fetched together by LoadVolumeInformation. Cluster size and drive
 * type are each asked once. Sizes live in a shared TVolumeSizes, so the throttled free-space
 * query, which captures that pointer rather than this object, writes only there. On the main
 * thread FreeSpace waits at most briefly and otherwise returns an earlier answer.
 */
#include "sources/folders/volume_information.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "sysutils/exceptions.hpp"
#include "sources/folders/drive.hpp"
#include "platform/volumes.hpp"
#include "sysutils/main_thread.hpp"
#include "sysutils/timed_call.hpp"

namespace qor::enumerators {
namespace {

// Works on a copy, going through unsigned char so bytes above 127 never reach std::toupper as
// negative values.
std::string upper(std::string pText) {
  std::transform(pText.begin(), pText.end(), pText.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return pText;
}

bool contains_ignoring_case(const std::string& pText, const std::string& pPart) {
  // An empty pPart always matches, since find of an empty string returns 0.
  return upper(pText).find(upper(pPart)) != std::string::npos;
}

// CD file systems: folders take sectors of their own and sectors are the allocation unit.
bool is_cd_file_system(const std::string& pName) {
  std::string name = upper(pName);
  return name == "CDFS" || name == "ISO9660";
}

std::string without_trailing_delimiter(std::string pPath) {
  while (pPath.size() > 1 && (pPath.back() == '/' || pPath.back() == '\\')) pPath.pop_back();
  return pPath;
}

bool is_url(const std::string& pPath) {
  auto colon = pPath.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  return std::all_of(
      pPath.begin(), pPath.begin() + static_cast<std::ptrdiff_t>(colon),
      [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

}  // namespace

// Rooted means a URL, whatever the platform calls rooted, a path starting with two backslashes, a
// drive-letter path or a "Volume{...}" name.
bool TVolumeInformation::IsRootedPath(const std::string& pPath) {
  if (is_url(pPath) || platform::is_rooted_path(pPath)) return true;
  if (pPath.rfind("\\\\", 0) == 0) return true;
  std::string with_delimiter = pPath;
  // The delimiter is added only so the size test below accepts a bare drive: "C:" becomes "C:\\"
  // of size 3 and passes, while "C" gives size 2 and fails.
  if (with_delimiter.empty() || (with_delimiter.back() != '\\' && with_delimiter.back() != '/'))
    with_delimiter += platform::path_delimiter();
  if (platform::has_drive_letters() && with_delimiter.size() >= 3 &&
      std::isalpha(static_cast<unsigned char>(pPath[0])) && pPath[1] == ':')
    return true;
  // The 7-character prefix and a 36-character GUID put the closing brace at index 43.
  return pPath.rfind("Volume{", 0) == 0 && pPath.size() >= 44 && pPath[43] == '}';
}

TVolumeInformation::TVolumeInformation(const std::string& pDrive) {
  // The query writes into the shared sizes only, so a run may outlive this object.
  fFreeSpaceQuery = std::make_unique<sysutils::TUpdateAggregator>(
      [drive = pDrive, sizes = fSizes] { QuerySizes(drive, *sizes); },
      std::chrono::milliseconds(kFreeSpaceUpdateIntervalMs));
  if (!IsRootedPath(pDrive))
    throw EInvalidArgumentValue::with_message(
        "The parameter pDrive of TVolumeInformation.Create must be an absolute path, but was: " +
        pDrive);
  // fDrive is set only after the path has passed the check.
  fDrive = pDrive;
}

TVolumeInformation::~TVolumeInformation() { fFreeSpaceQuery->Dispose(); }

void TVolumeInformation::LoadVolumeInformation() {
  // The base first gives every empty field its default, so each getter has an answer even when a
  // query below fails and the method returns early.
  TVolumeInformationBase::LoadVolumeInformation();
  // Cleared because the base default dtUnknown would otherwise count as cached and stop DriveType
  // from asking the system.
  fDriveType.Clear();
  // A path of at most one character is asked about only when the platform calls it rooted;
  // otherwise the defaults stand.
  if (fDrive.size() <= 1 && !platform::is_rooted_path(fDrive)) return;
  auto details = platform::get_volume_information(fDrive);
  // When the path itself is no volume root, the query is retried with the root of its volume. The
  // retry is skipped when that root names the same path, compared without trailing delimiters and
  // in upper case where names ignore case, because it would only repeat the failed query.
  if (!details.ok()) {
    std::string root = platform::volume_root_of(fDrive);
    if (root.empty()) return;
    bool same =
        platform::path_names_ignore_case()
            ? upper(without_trailing_delimiter(root)) == upper(without_trailing_delimiter(fDrive))
            : without_trailing_delimiter(root) == without_trailing_delimiter(fDrive);
    if (same) return;
    details = platform::get_volume_information(root);
    if (!details.ok()) return;
  }
  const std::string& file_system = details->file_system;
  fVolumeName.Store(details->volume_name);
  fVolumeSerialNumber.Store(details->serial_number);
  // A WebDAV share reports FAT; its folders still take space, but it is no FAT volume.
  bool webdav_fat = upper(file_system) == "FAT" && contains_ignoring_case(fDrive, "@SSL");
  fFileSystem.Store(webdav_fat ? "" : file_system);
  // Folders count as taking space on CD file systems and on any file system whose name contains
  // FAT, including the WebDAV case above.
  fFoldersOccupySpace.Store(is_cd_file_system(file_system) ||
                            contains_ignoring_case(file_system, "FAT"));
  fFlags.Store(details->flags);
}

std::int64_t TVolumeInformation::ClusterSize() {
  // Once a size is stored it is returned as is; a stored kVolumeNullValue counts as unknown and
  // triggers a new query.
  if (auto value = fClusterSize.Load(); value && *value != kVolumeNullValue) return *value;
  std::int64_t result = kDefaultClusterSize;
  auto geometry = platform::get_disk_geometry(fDrive);
  if (geometry.ok()) {
    // CD file systems allocate by sector and others by cluster: 512 bytes times 8 sectors gives
    // 4096.
    result = is_cd_file_system(FileSystem())
                 ? static_cast<std::int64_t>(geometry->bytes_per_sector)
                 : static_cast<std::int64_t>(geometry->bytes_per_sector) *
                       static_cast<std::int64_t>(geometry->sectors_per_cluster);
    // A result that is not positive or is above 32 MiB falls back to 4096, as does a failed
    // geometry query.
    if (result <= 0 || result > kMaxClusterSize) result = kDefaultClusterSize;
  }
  fClusterSize.Store(result);
  return result;
}

TDriveType TVolumeInformation::DriveType() {
  if (auto value = fDriveType.Load()) return *value;
  // The query runs under a time limit, so a hung drive yields dtUnknown. That result is cached
  // too, and the drive is asked again only after LoadVolumeInformation clears the field.
  auto ordinal = sysutils::RunWithTimeLimit<std::uint32_t>(
      [drive = fDrive] { return platform::get_drive_type(drive); },
      std::chrono::milliseconds(kDriveTypeTimeoutMs));
  TDriveType type = ordinal ? DriveTypeFromOrdinal(*ordinal) : TDriveType::dtUnknown;
  fDriveType.Store(type);
  return type;
}

void TVolumeInformation::QuerySizes(const std::string& pDrive, TVolumeSizes& pSizes) {
  std::string path = pDrive;
  // pDrive must not be empty here; the constructor's rooted-path check makes sure of that for
  // fDrive.
  if (path.back() != '/' && path.back() != '\\') path += platform::path_delimiter();
  auto space = platform::get_disk_free_space(path);
  // A failed query stores -1 in both sizes, so a failure still counts as an answer and is cached.
  pSizes.fTotalSize.Store(space.ok() ? space->total_bytes : -1);
  pSizes.fFreeSpace.Store(space.ok() ? space->free_bytes_available : -1);
}

std::int64_t TVolumeInformation::TotalSize() {
  // Asked synchronously only the first time; later calls return the cached value, including -1.
  if (!fSizes->fTotalSize.HasValue()) QuerySizes(fDrive, *fSizes);
  return fSizes->fTotalSize.Load().value_or(-1);
}

std::int64_t TVolumeInformation::FreeSpace() {
  // Off the main thread, every call asks the system afresh and waits for it.
  if (!sysutils::IsMainThread()) {
    QuerySizes(fDrive, *fSizes);
    return fSizes->fFreeSpace.Load().value_or(-1);
  }
  // The main thread never waits on a slow drive: an earlier answer or none.
  fFreeSpaceQuery->Request();
  // Only while no value has ever arrived does the main thread sleep 50 ms to give the background
  // query a chance; if it is still empty, the result is kVolumeNullValue.
  if (!fSizes->fFreeSpace.HasValue())
    std::this_thread::sleep_for(std::chrono::milliseconds(kFreeSpaceFirstWaitMs));
  return fSizes->fFreeSpace.Load().value_or(kVolumeNullValue);
}

bool TVolumeInformation::IsReady() {
  // The error code is discarded, and readiness is tested anew on each call rather than cached.
  platform::ErrorCode error = platform::kErrorSuccess;
  return TDrive::DriveReadyTest(fDrive, error);
}

}  // namespace qor::enumerators
