/*
 * Answers drive questions for a path: its type from cached volume information, whether it names a
 * drive, and whether that drive can be reached now. IsReady is the entry point. It rejects an
 * empty path and settles a shadow-copy path by admin status alone. When not interactive it probes
 * a UNC path directly. Otherwise it runs DriveReadyTest, a free-space query, and for a
 * drive-letter path that fails it tries refresh_network_drive_mapping before handing back the
 * original error. The helpers accept both '/' and '\\' as delimiters.
 */
#include "sources/folders/drive.hpp"

#include <algorithm>
#include <cctype>

#include "diagnostics/debug.hpp"
#include "sysutils/exceptions.hpp"
#include "sources/folders/volume_information_cache.hpp"
#include "platform/volumes.hpp"

namespace qor::enumerators {
namespace {

constexpr platform::ErrorCode kErrorAlreadyAssigned = 85;
constexpr platform::ErrorCode kErrorLogonFailure = 1326;

bool is_delimiter(char c) { return c == '/' || c == '\\'; }

// Strips every trailing delimiter, so "C:\\\\" becomes "C:" and "/" becomes the empty string.
std::string without_trailing_delimiters(std::string pPath) {
  while (!pPath.empty() && is_delimiter(pPath.back())) pPath.pop_back();
  return pPath;
}

// Each byte goes through toupper as unsigned char, which keeps negative chars out of toupper.
bool starts_with_ignoring_case(const std::string& pText, const std::string& pPrefix) {
  return pText.size() >= pPrefix.size() &&
         std::equal(pPrefix.begin(), pPrefix.end(), pText.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) ==
                  std::toupper(static_cast<unsigned char>(b));
         });
}

bool starts_with_drive_letter(const std::string& pPath) {
  return pPath.size() >= 2 && std::isalpha(static_cast<unsigned char>(pPath[0])) && pPath[1] == ':';
}

// "\\server" or "\\server\": a server, not yet a share.
bool is_unc_server_path(const std::string& pPath) {
  // A prefix test through rfind at 0. The bare "\\\\" is rejected. "\\\\srv\\" trims to "srv" and
  // passes, while "\\\\srv\\share" or a wildcard in the rest fails.
  if (pPath.rfind("\\\\", 0) != 0 || pPath.size() == 2) return false;
  std::string rest = pPath.substr(2);
  if (!rest.empty() && rest.back() == '\\') rest.pop_back();
  return !rest.empty() && rest.find_first_of("\\*?") == std::string::npos;
}

bool is_unc_path(const std::string& pPath) {
  // Any path that opens with two backslashes counts, so the first test already matches the
  // "\\?\UNC\" form.
  return pPath.rfind("\\\\", 0) == 0 || starts_with_ignoring_case(pPath, "\\\\?\\UNC\\");
}

bool is_shadow_copy_path(const std::string& pPath) {
  return starts_with_ignoring_case(pPath, "\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy") ||
         pPath.find("@GMT-") != std::string::npos;
}

// A letter that is already a remote drive needs nothing. An unknown or rootless one is remapped by
// the platform, and any other drive type yields kErrorAlreadyAssigned, which IsReady treats as not
// ready.
platform::ErrorCode refresh_network_drive_mapping(char pLetter, bool pInteractive) {
  std::string root = std::string(1, pLetter) + ":" + platform::path_delimiter();
  switch (TDrive::DriveTypeOf(root)) {
    case TDriveType::dtRemote:
      return platform::kErrorSuccess;
    case TDriveType::dtUnknown:
    case TDriveType::dtNoRootDir:
      return platform::refresh_network_drive_mapping(pLetter, pInteractive);
    default:
      return kErrorAlreadyAssigned;
  }
}

}  // namespace

TDriveType TDrive::DriveTypeOf(const std::string& pPath) {
  return TVolumeInformationCache::GetDriveInformation(pPath)->DriveType();
}

bool TDrive::IsLocalDrive(const std::string& pPath, bool pExcludeNetworkDrives) {
  // For example "C:\\" becomes "C:" here, so trailing delimiters never change the answer.
  std::string path = without_trailing_delimiters(pPath);
  bool is_drive;
  if (platform::has_drive_letters()) {
    is_drive = path.size() == 2 && starts_with_drive_letter(path);
  } else {
    // Without drive letters a drive is a volume root: "/" or a mount point.
    is_drive =
        platform::is_rooted_path(pPath) &&
        without_trailing_delimiters(platform::volume_root_of(path.empty() ? "/" : path)) == path;
  }
  if (!is_drive) return false;
  // Without drive letters "/" was stripped to "", so the root is restored as the delimiter before
  // its type is asked.
  std::string drive = path.empty() ? std::string(1, platform::path_delimiter()) : path;
  // With pExcludeNetworkDrives false the type lookup is skipped entirely.
  return !pExcludeNetworkDrives || DriveTypeOf(drive) != TDriveType::dtRemote;
}

bool TDrive::DriveReadyTest(const std::string& pPath, platform::ErrorCode& pError) {
  pError = platform::kErrorSuccess;
  // A bare server has no volume to query, so it counts as ready without any I/O.
  if (is_unc_server_path(pPath)) return true;
  std::string root = platform::volume_root_of(pPath);
  // Falls back to the path itself when no volume root is found for it.
  auto space = platform::get_disk_free_space(root.empty() ? pPath : root);
  if (space.ok()) return true;
  pError = space.error();
  // Of the errors that tell a missing, locked or refused drive, only a failed logon means
  // that the drive answered; every other error means not ready.
  return pError == kErrorLogonFailure;
}

std::uint32_t TDrive::IsReady(const std::string& pPath, bool pInteractive) {
  if (pPath.empty())
    throw EInvalidArgumentValue::with_message(
        "The parameter pPath of TDrive.IsReady() must not be empty.");
  // The answer here depends only on whether the user is an admin; the path is not touched.
  if (is_shadow_copy_path(pPath))
    return platform::user_is_admin() ? platform::kErrorSuccess : platform::kErrorAccessDenied;
  // A non-interactive UNC path skips both the free-space test and remapping; the probe's code is
  // returned as is.
  if (!pInteractive && is_unc_path(pPath)) return platform::probe_folder(pPath);
  platform::ErrorCode error = platform::kErrorSuccess;
  if (DriveReadyTest(pPath, error)) return platform::kErrorSuccess;
  if (diagnostics::TDebug::DebugEnabled())
    diagnostics::TDebug::Log("TDrive.IsReady for " + pPath +
                             " returns error: " + platform::error_text(error));
  // Only drive-letter paths get a remap attempt. If it fails, the code from DriveReadyTest is
  // returned, not the code from the remap.
  if (platform::has_drive_letters() && starts_with_drive_letter(pPath) &&
      refresh_network_drive_mapping(pPath[0], pInteractive) == platform::kErrorSuccess)
    return platform::kErrorSuccess;
  return error;
}

}  // namespace qor::enumerators
