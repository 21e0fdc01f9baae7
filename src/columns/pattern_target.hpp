/*
 * Enumerates the search-pattern targets and maps each one to a title and a column id through a
 * table indexed by the enum value. Most targets get ids under their own format GUID, but the full
 * path and owner reuse view-type ids, so IsPatternTargetId is false for those two.
 */
#pragma once
// The targets of search patterns. A column name equal to a target's title resolves to the
// target's identifier.
#include <array>
#include <cstdint>
#include <string_view>

#include "columns/shell_column_id.hpp"

namespace qor::metadata {

// The values are indexes into kPatternTargets, so a new target must be appended here and at the
// same position in the table, and kPatternTargetCount raised to match.
enum class TPatternTarget : std::uint8_t {
  ptaFileName = 0,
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

inline constexpr int kPatternTargetCount = 10;

// {B0461F53-EAF6-4DA1-B879-BEA641BF670E}
inline constexpr TGuid kPatternTargetFmtId{
    0xB0461F53, 0xEAF6, 0x4DA1, {0xB8, 0x79, 0xBE, 0xA6, 0x41, 0xBF, 0x67, 0x0E}};

struct TPatternTargetInfo {
  std::string_view fName;   // enumerator name
  std::string_view fTitle;  // title, matched case-sensitively when parsing
  TShellColumnId fId;
};

// PatternTargetId picks entries by position, so this order must follow the enum exactly; the
// property ids 54 to 61 under kPatternTargetFmtId are all distinct, so each one belongs to a
// single target.
inline constexpr std::array<TPatternTargetInfo, kPatternTargetCount> kPatternTargets{{
    {"ptaFileName", "File Name", {kPatternTargetFmtId, 54}},
    {"ptaFullPath", "Path", FromViewType(TViewType::vt_DisplayPath)},
    {"ptaOwner", "Owner", FromViewType(TViewType::vt_Owner)},
    {"ptaParentFolderName", "Parent Folder Name", {kPatternTargetFmtId, 57}},
    {"ptaAnyParentFolderName", "Any Parent Folder Name", {kPatternTargetFmtId, 58}},
    {"ptaFolderName", "Folder Name", {kPatternTargetFmtId, 55}},
    {"ptaObjectName", "File or Folder Name", {kPatternTargetFmtId, 61}},
    {"ptaFileContent", "File Content", {kPatternTargetFmtId, 59}},
    {"ptaFileContentCaseInsensitive", "File Content (Case Insensitive)", {kPatternTargetFmtId, 60}},
    {"ptaFileType", "File Group", {kPatternTargetFmtId, 56}},
}};

constexpr bool IsPatternTargetId(const TShellColumnId& pId) {
  return pId.fmtid == kPatternTargetFmtId;
}

constexpr TShellColumnId PatternTargetId(TPatternTarget pTarget) {
  return kPatternTargets[static_cast<std::size_t>(pTarget)].fId;
}

}  // namespace qor::metadata
