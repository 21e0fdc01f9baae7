#pragma once
// The texts of an item a search pattern can be matched against. Most targets live under
// their own format id; the full path and the owner are plain column kinds.
#include <cstdint>

#include "metadata/shell_column_id.hpp"

namespace qor::filters {

enum TPatternTarget : std::uint8_t {
  ptaFileName,
  ptaFullPath,
  ptaOwner,
  ptaParentFolderName,
  ptaAnyParentFolderName,
  ptaFolderName,
  ptaObjectName,
  ptaFileContent,
  ptaFileContentCaseInsensitive,
  ptaFileType,
};

// {B0461F53-EAF6-4DA1-B879-BEA641BF670E}
inline constexpr metadata::TGuid kPatternTargetFmtId{
    0xB0461F53, 0xEAF6, 0x4DA1, {0xB8, 0x79, 0xBE, 0xA6, 0x41, 0xBF, 0x67, 0x0E}};

constexpr metadata::TShellColumnId PatternTargetId(TPatternTarget pTarget) {
  switch (pTarget) {
    case ptaFileName:
      return {kPatternTargetFmtId, 54};
    case ptaFullPath:
      return metadata::FromViewType(metadata::TViewType::vt_DisplayPath);
    case ptaOwner:
      return metadata::FromViewType(metadata::TViewType::vt_Owner);
    case ptaParentFolderName:
      return {kPatternTargetFmtId, 57};
    case ptaAnyParentFolderName:
      return {kPatternTargetFmtId, 58};
    case ptaFolderName:
      return {kPatternTargetFmtId, 55};
    case ptaObjectName:
      return {kPatternTargetFmtId, 61};
    case ptaFileContent:
      return {kPatternTargetFmtId, 59};
    case ptaFileContentCaseInsensitive:
      return {kPatternTargetFmtId, 60};
    case ptaFileType:
      return {kPatternTargetFmtId, 56};
  }
  return {};
}

}  // namespace qor::filters
