#pragma once
// Reader of Windows shell links (.lnk files) in their documented binary format, and the
// setter of their run-as-administrator flag. Parse works on any byte buffer: every read is
// bounds-checked and malformed input gives an error code, never a crash.
#include <cstdint>
#include <span>
#include <string>

#include "platform/errors.hpp"

namespace qor::metadata {

struct TShellLinkInfo {
  std::uint32_t LinkFlags = 0;
  std::uint32_t FileAttributes = 0;
  // The target as a path: from the link info when there is one, else from the ID list.
  std::string TargetPath;
  std::string IdListPath;     // "" when the ID list names no file-system path
  std::string LocalBasePath;  // link info: local base path + common path suffix
  std::string NetworkPath;    // link info: network share name + common path suffix
  std::string Name;
  std::string RelativePath;
  std::string WorkingDir;
  std::string Arguments;
  std::string IconLocation;
};

class TShellLink {
 public:
  static constexpr std::uint32_t kHeaderSize = 0x4C;
  static constexpr std::uint32_t kLinkFlagsOffset = 0x14;

  static constexpr std::uint32_t kHasLinkTargetIDList = 0x1;
  static constexpr std::uint32_t kHasLinkInfo = 0x2;
  static constexpr std::uint32_t kHasName = 0x4;
  static constexpr std::uint32_t kHasRelativePath = 0x8;
  static constexpr std::uint32_t kHasWorkingDir = 0x10;
  static constexpr std::uint32_t kHasArguments = 0x20;
  static constexpr std::uint32_t kHasIconLocation = 0x40;
  static constexpr std::uint32_t kIsUnicode = 0x80;
  static constexpr std::uint32_t kForceNoLinkInfo = 0x100;
  // The shell asks for elevation before it starts the target.
  static constexpr std::uint32_t kRunAsUser = 0x2000;

  // True when the bytes start with a shell link header (size and class id).
  static bool HasShellLinkHeader(std::span<const std::uint8_t> pData);

  // Parses a whole link file; kErrorInvalidData when it is malformed.
  static platform::Result<TShellLinkInfo> Parse(std::span<const std::uint8_t> pData);

  // The target path of the link file at pPath, or the error code of reading or parsing it.
  static platform::Result<std::string> ReadTarget(const std::string& pPath);

  // Sets the run-as-administrator flag of the link file in place; every other byte stays.
  // Raises EOSError (with the path) when the file cannot be read or written or is no link.
  static void SetRunAsAdministrator(const std::string& pPath);
};

}  // namespace qor::metadata
