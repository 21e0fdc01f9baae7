/*
 * Lists the program's column kinds as a byte-sized enum whose ordinals run from 0 to 65.
 * TViewTypes keeps a set of these kinds as one bit per ordinal, spread over two 64-bit words.
 * kViewTypeCount is written out by hand and is not derived from the enum.
 */
#pragma once
// The program's own column kinds. The ordinal is the property id of a view-type column id.
#include <cstdint>

namespace qor::metadata {

// The ordinals are implicit after vt_Name = 0, so inserting a member renumbers every later kind
// and shifts the property ids of view-type columns. Appending at the end keeps the existing ids.
enum class TViewType : std::uint8_t {
  vt_Name = 0,
  vt_DisplayPath,
  vt_Size,
  vt_Allocated,
  vt_Percent,
  vt_Wasted,
  vt_CDSize,
  vt_Files,
  vt_Folders,
  vt_LastChange,
  vt_LastAccess,  // 10
  vt_CreationDate,
  vt_Owner,
  vt_Attributes,
  vt_FileType,
  vt_Extension,
  vt_DisplayPathWithoutName,
  vt_CompressionRate,
  vt_Permissions,
  vt_DirLevel,
  vt_AverageFileSize,  // 20
  vt_Version,
  vt_Error,
  vt_Annotation,
  vt_Title,
  vt_CurrentDate,
  vt_Hardlinks,
  vt_ADS,
  vt_MD5,
  vt_UserFullName,
  vt_UserComment,  // 30
  vt_OfficeAuthor,
  vt_OfficeLastSaveDate,
  vt_SizeChange,
  vt_SizeChangePercent,
  vt_SizeChangeLastWeek,
  vt_SizeChangeLastMonth,
  vt_PathLength,
  vt_SHA256,
  vt_InheritPermissions,
  vt_OwnPermissions,  // 40
  vt_LinkTarget,
  vt_FilesChange,
  vt_FRN,
  vt_UserQuotaUsage,
  vt_UserQuotaLimit,
  vt_LongHintText,
  vt_Cost,
  vt_Description,
  vt_OwnerSID,
  vt_EffectiveFullPath,  // 50
  vt_DirLevelAbsolute,
  vt_MatchReason,
  vt_NameWithoutExtension,
  vt_VersionCount,
  vt_ProtocolPrefix,
  vt_LocalPathOnRemoteSystem,
  vt_FullPath,
  vt_PathWithoutName,
  vt_ErrorCode,
  vt_ObjectID,  // 60
  vt_ImageIndex,
  vt_PathDelimiter,
  vt_GroupID,
  vt_NameLength,
  vt_SimilarFilename,  // 65
};

// Kept in step by hand: vt_SimilarFilename is 65, so the count is 66.
inline constexpr int kViewTypeCount = 66;

// A set of column kinds: bit n = kind n.
class TViewTypes {
 public:
  constexpr TViewTypes() = default;
  // Duplicate kinds in the list just set the same bit again.
  constexpr TViewTypes(std::initializer_list<TViewType> pKinds) {
    for (auto k : pKinds) include(k);
  }
  // Ordinal k goes to word k/64, bit k%64. For example, vt_SimilarFilename (65) lands in word 1 at
  // bit 1, and vt_Name lands in word 0 at bit 0. The two words hold ordinals 0 to 127.
  constexpr void include(TViewType k) { fBits[idx(k) / 64] |= bit(k); }
  constexpr void exclude(TViewType k) { fBits[idx(k) / 64] &= ~bit(k); }
  constexpr bool contains(TViewType k) const { return (fBits[idx(k) / 64] & bit(k)) != 0; }
  // True only when no bit is set in either word.
  constexpr bool empty() const { return fBits[0] == 0 && fBits[1] == 0; }
  // The defaulted comparison compares the fBits array element by element, so two sets are equal
  // exactly when they hold the same kinds.
  constexpr bool operator==(const TViewTypes&) const = default;

 private:
  static constexpr unsigned idx(TViewType k) { return static_cast<unsigned>(k); }
  static constexpr std::uint64_t bit(TViewType k) { return std::uint64_t{1} << (idx(k) % 64); }
  std::uint64_t fBits[2] = {0, 0};
};

}  // namespace qor::metadata
