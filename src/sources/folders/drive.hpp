#pragma once
// Drive helpers: the drive type of a path, the local-drive test and the readiness test.
#include <cstdint>
#include <string>

#include "sources/folders/drive_type.hpp"
#include "platform/errors.hpp"

namespace qor::enumerators {

struct TDrive {
  // The drive type of the volume information cached for pPath.
  static TDriveType DriveTypeOf(const std::string& pPath);
  // Whether pPath (trailing delimiters ignored) names a drive: a drive letter "X:" where
  // the system has drive letters, else a volume root such as "/" or a mount point. With
  // pExcludeNetworkDrives a network drive is not local.
  static bool IsLocalDrive(const std::string& pPath, bool pExcludeNetworkDrives);
  // 0 when the drive of pPath can be accessed now, else a Windows error code. Raises
  // EInvalidArgumentValue for an empty path.
  static std::uint32_t IsReady(const std::string& pPath, bool pInteractive);
  // The readiness test proper: asks for the free space of the path's drive root. pError
  // receives the failure's code (0 on success), also when a failure still counts as ready.
  static bool DriveReadyTest(const std::string& pPath, platform::ErrorCode& pError);
};

}  // namespace qor::enumerators
