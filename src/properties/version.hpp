#pragma once
// File versions of executables and libraries from their version resource, with a
// process-wide cache of the answers.
#include <cstdint>
#include <optional>
#include <string>

#include "properties/pe_version_resource.hpp"

namespace qor::properties {

enum class TFileInfoKey {
  fiAll,
  fiVersionAll,
  fiFileVersion,
  fiProductVersion,
  fiInternalName,
  fiProductName
};

struct TFileVersionInfo {
  std::string CompanyName, FileDescription, FileVersion, InternalName, LegalCopyRight,
      LegalTradeMarks, OriginalFileName, ProductName, ProductVersion, Comments, SpecialBuildStr,
      PrivateBuildStr, FileFunction;
  bool DebugBuild = false, PreRelease = false, SpecialBuild = false, PrivateBuild = false,
       Patched = false, InfoInferred = false;
};

class TVersion {
 public:
  // pPath "" means the program's own executable. The last access time of the file is kept
  // when pPreserveAccessTime is set.
  static std::string GetVersionText(TFileInfoKey pKind, const std::string& pPath,
                                    bool pPreserveAccessTime, bool pUseCache);
  // All fields empty or false when the file has no version resource.
  static TFileVersionInfo ReadVersionInfo(const std::string& pPath,
                                          bool pPreserveAccessTime = false);
  // The version resource of a file; nullopt when it has none or cannot be read.
  static std::optional<TPeVersionResource> ReadResource(const std::string& pPath,
                                                        bool pPreserveAccessTime);
  // The record of a parsed resource.
  static TFileVersionInfo ToVersionInfo(const TPeVersionResource& pResource);
  static std::string FileFunctionText(std::uint32_t pFileType, std::uint32_t pSubtype);
};

}  // namespace qor::properties
