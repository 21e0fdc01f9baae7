/*
 * Maps column identifiers to names and titles, and names back to identifiers. The program's own
 * view kinds sit in kViewTypes at their ordinal. Each row holds a "vt_" name whose three-character
 * prefix canonical names drop, a title, an optional long title and an optional shell equivalent.
 * TryParse tries four steps in a fixed order and stops at the first match: view kinds,
 * pattern-target titles, the two counters, then shell properties. CanonicalName, DisplayName and
 * GetColumnInfo go the other way, turning an id into text and a display record.
 */
#include "columns/meta_data_helper.hpp"

#include <algorithm>
#include <array>

#include "sysutils/exceptions.hpp"
#include "columns/property_catalogue.hpp"
#include "sysutils/command_line.hpp"

namespace qor::metadata {

namespace {

using sysutils::SameText;

struct TViewTypeInfo {
  std::string_view fName;
  std::string_view fTitle;
  std::string_view fLongTitle;  // empty when equal to the short title
  TShellColumnId fEquivalent;   // invalid when the kind has no Windows counterpart
};

using C = TShellColumns;
constexpr TShellColumnId kNone{};

// Indexed by the kind's ordinal.
constexpr std::array<TViewTypeInfo, kViewTypeCount> kViewTypes{{
    {"vt_Name", "Name", "", C::Name()},
    {"vt_DisplayPath", "Path", "", C::Path()},
    {"vt_Size", "Size", "Real Size", C::Size()},
    {"vt_Allocated", "Allocated", "Allocated Space", C::AllocationSize()},
    {"vt_Percent", "% of Parent", "", kNone},
    {"vt_Wasted", "Wasted", "Wasted Space", kNone},
    {"vt_CDSize", "Optical media size", "", kNone},
    {"vt_Files", "Files", "", C::FileCount()},
    {"vt_Folders", "Folders", "", kNone},
    {"vt_LastChange", "Last Modified", "Last Modified Date", C::WriteTime()},
    {"vt_LastAccess", "Last Accessed", "Last Accessed Date", C::AccessTime()},
    {"vt_CreationDate", "Creation Date", "", C::CreateTime()},
    {"vt_Owner", "Owner", "", C::Owner()},
    {"vt_Attributes", "Attributes", "", C::Attributes()},
    {"vt_FileType", "Type", "", C::ElementType()},
    {"vt_Extension", "File Extension", "", C::FileExtension()},
    {"vt_DisplayPathWithoutName", "Folder Path", "Path (Without Name)", C::ParentFolder()},
    {"vt_CompressionRate", "Compression Rate", "", kNone},
    {"vt_Permissions", "Permissions", "", kNone},
    {"vt_DirLevel", "Dir Level (Relative)", "", kNone},
    {"vt_AverageFileSize", "Avg. File Size", "", kNone},
    {"vt_Version", "File Version", "", C::FileVersion()},
    {"vt_Error", "Error", "", kNone},
    {"vt_Annotation", "Annotation", "", kNone},
    {"vt_Title", "Title", "", kNone},
    {"vt_CurrentDate", "Current Date", "", kNone},
    {"vt_Hardlinks", "Hardlinks", "", kNone},
    {"vt_ADS", "Alternate Data Streams", "", kNone},
    {"vt_MD5", "MD5 Checksum", "", kNone},
    {"vt_UserFullName", "Full User Name", "", kNone},
    {"vt_UserComment", "User Comment", "", kNone},
    {"vt_OfficeAuthor", "Author", "", C::Author()},
    {"vt_OfficeLastSaveDate", "Last Save Date", "", C::SaveTime()},
    {"vt_SizeChange", "Growth", "", kNone},
    {"vt_SizeChangePercent", "% Growth", "", kNone},
    {"vt_SizeChangeLastWeek", "Growth last Week", "", kNone},
    {"vt_SizeChangeLastMonth", "Growth last Month", "", kNone},
    {"vt_PathLength", "Path Length", "", kNone},
    {"vt_SHA256", "SHA256 Checksum", "", kNone},
    {"vt_InheritPermissions", "Inherited Permissions", "", kNone},
    {"vt_OwnPermissions", "Own Permissions", "", kNone},
    {"vt_LinkTarget", "Link Target", "", C::ShortcutTarget()},
    {"vt_FilesChange", "Files Increase", "", kNone},
    {"vt_FRN", "File Reference Number", "", kNone},
    {"vt_UserQuotaUsage", "Quota Usage", "", kNone},
    {"vt_UserQuotaLimit", "Quota Limit", "", kNone},
    {"vt_LongHintText", "Long Hint", "", kNone},
    {"vt_Cost", "", "", kNone},  // title composed in ViewTypeTitle
    {"vt_Description", "Description", "", C::Title()},
    {"vt_OwnerSID", "Owner SID", "", kNone},
    {"vt_EffectiveFullPath", "Effective Path", "", kNone},
    {"vt_DirLevelAbsolute", "Dir Level", "", kNone},
    {"vt_MatchReason", "Match reason", "", kNone},
    {"vt_NameWithoutExtension", "Name without Extension", "", kNone},
    {"vt_VersionCount", "Number of Versions", "", kNone},
    {"vt_ProtocolPrefix", "Protocol prefix", "", kNone},
    {"vt_LocalPathOnRemoteSystem", "Local path on remote system", "", kNone},
    {"vt_FullPath", "Path (encoded)", "", C::Path()},
    {"vt_PathWithoutName", "Folder Path (encoded)", "", C::ParentFolder()},
    {"vt_ErrorCode", "Error Code", "", kNone},
    {"vt_ObjectID", "Object ID", "", kNone},
    {"vt_ImageIndex", "Image Index", "", kNone},
    {"vt_PathDelimiter", "Path Delimiter", "", kNone},
    {"vt_GroupID", "Group ID", "", kNone},
    {"vt_NameLength", "Name length", "", kNone},
    {"vt_SimilarFilename", "Similar Filename", "", kNone},
}};

// vt_Cost has an empty title in the table, and ViewTypeTitle builds one for it by this ordinal.
constexpr int kCostKind = static_cast<int>(TViewType::vt_Cost);

// Ordinals at or past kViewTypeCount have no row in kViewTypes.
bool valid_kind(TViewType pKind) { return static_cast<int>(pKind) < kViewTypeCount; }

// Throws EUnknownEnumException with the ordinal instead of indexing past the table.
const TViewTypeInfo& kind_info(TViewType pKind) {
  if (!valid_kind(pKind))
    throw EUnknownEnumException("Unexpected flag found for enum type TViewType: " +
                                std::to_string(static_cast<int>(pKind)));
  return kViewTypes[static_cast<std::size_t>(pKind)];
}

// Linear search that throws for an id that isn't a pattern target, so CanonicalName and
// DisplayName call it only after IsPatternTargetId.
const TPatternTargetInfo& pattern_target_of(const TShellColumnId& pId) {
  for (const auto& t : kPatternTargets)
    if (t.fId == pId) return t;
  throw EUnknownValueException("Given TMetaData cannot be converted to TPatternTarget");
}

// Strips leading and trailing quotes separately and in any number, so "\"\"Size\"" becomes Size. A
// name made only of quotes becomes empty.
std::string_view trim_quotes(std::string_view pName) {
  while (!pName.empty() && pName.front() == '"') pName.remove_prefix(1);
  while (!pName.empty() && pName.back() == '"') pName.remove_suffix(1);
  return pName;
}

// Case-insensitive throughout. The two aliases come first, then bare names for all kinds, then
// titles for all kinds. A bare name therefore wins over another kind's title with the same text.
bool parse_view_type(std::string_view pName, TShellColumnId& pId) {
  if (SameText(pName, "Fullpath")) {
    pId = FromViewType(TViewType::vt_DisplayPath);
    return true;
  }
  if (SameText(pName, "System.FileCount")) {
    pId = FromViewType(TViewType::vt_Files);
    return true;
  }
  for (int k = 0; k < kViewTypeCount; ++k) {
    // Drops the "vt_" prefix, so "size" or "SIZE" matches vt_Size.
    std::string_view bare = kViewTypes[k].fName.substr(3);
    if (SameText(bare, pName)) {
      pId = FromViewType(static_cast<TViewType>(k));
      return true;
    }
  }
  // Tries both short and long titles, so "Real Size" resolves to vt_Size and "Cost (Allocated)" to
  // vt_Cost. When two kinds share a title, the lower ordinal wins.
  for (int k = 0; k < kViewTypeCount; ++k) {
    auto kind = static_cast<TViewType>(k);
    if (SameText(TMetaDataHelper::ViewTypeTitle(kind, false), pName) ||
        SameText(TMetaDataHelper::ViewTypeTitle(kind, true), pName)) {
      pId = FromViewType(kind);
      return true;
    }
  }
  return false;
}

// Takes the full name or the part after the four characters "Qor.", so both "ChildCount" and
// "Qor.ChildCount" give ChildCountColumn.
bool parse_special(std::string_view pName, TShellColumnId& pId) {
  struct {
    std::string_view fName;
    TShellColumnId fId;
  } const counters[] = {{"Qor.ChildCount", ChildCountColumn}, {"Qor.ItemCount", ItemCountColumn}};
  for (const auto& c : counters) {
    if (SameText(pName, c.fName) || SameText(pName, c.fName.substr(4))) {
      pId = c.fId;
      return true;
    }
  }
  return false;
}

// A name that isn't a valid property as given is retried with "System." in front, so "X" is tried
// as "System.X". pId is set only on success.
bool parse_property(std::string_view pName, TShellColumnId& pId) {
  TShellColumnId id = TShellColumnId::FromString(std::string(pName));
  if (!id.IsValid() && !pName.starts_with("System."))
    id = TShellColumnId::FromString("System." + std::string(pName));
  if (!id.IsValid()) return false;
  // The document save date is answered by the program's own lookup.
  pId = id == TShellColumns::SaveTime() ? FromViewType(TViewType::vt_OfficeLastSaveDate) : id;
  return true;
}

}  // namespace

// False for non-view ids and for ordinals outside the table, so contains only sees kinds that have
// a row.
bool TMetaDataHelper::InViewTypes(const TShellColumnId& pId, const TViewTypes& pKinds) {
  return IsViewType(pId) && static_cast<int>(ViewType(pId)) < kViewTypeCount &&
         pKinds.contains(ViewType(pId));
}

// Non-view ids pass through unchanged. View kinds map to their table equivalent, which is the
// invalid kNone for kinds without one. Ordinals outside the table map to Invalid().
TShellColumnId TMetaDataHelper::ToShellColumnId(const TShellColumnId& pId) {
  if (!IsViewType(pId)) return pId;
  if (!valid_kind(ViewType(pId))) return TShellColumns::Invalid();
  return kViewTypes[static_cast<std::size_t>(ViewType(pId))].fEquivalent;
}

// pId changes only when a step matches, so on false the caller's value stays as it was. Because
// the steps run in order, a view-kind name or title hides a pattern target or property with the
// same text.
bool TMetaDataHelper::TryParse(std::string_view pName, TShellColumnId& pId) {
  // Quotes around a name are dropped for every step, so "\"File Name\"" resolves too.
  std::string_view name = trim_quotes(pName);
  if (parse_view_type(name, pId)) return true;
  for (const auto& t : kPatternTargets) {
    // Unlike the other steps, this is an exact, case-sensitive comparison.
    if (t.fTitle == name) {
      pId = t.fId;
      return true;
    }
  }
  if (parse_special(name, pId)) return true;
  return parse_property(name, pId);
}

// View kinds lose "vt_", and that bare name parses back through TryParse. The counters give the
// full names that parse_special accepts. Any other id is written as its shell equivalent.
std::string TMetaDataHelper::CanonicalName(const TShellColumnId& pId) {
  if (IsViewType(pId)) return std::string(ViewTypeName(ViewType(pId)).substr(3));
  if (IsPatternTargetId(pId)) return std::string(pattern_target_of(pId).fName.substr(3));
  if (pId == ChildCountColumn) return "Qor.ChildCount";
  if (pId == ItemCountColumn) return "Qor.ItemCount";
  return ToShellColumnId(pId).ToString();
}

// Special columns get fixed titles here. Other ids take GetColumnInfo's title, with the id's
// string as a last resort.
std::string TMetaDataHelper::DisplayName(const TShellColumnId& pId) {
  if (IsViewType(pId)) return ViewTypeTitle(ViewType(pId), false);
  if (IsPatternTargetId(pId)) return std::string(pattern_target_of(pId).fTitle);
  if (pId == ChildCountColumn) return "Child item count";
  if (pId == ItemCountColumn) return "Items total";
  if (pId == ReparsePointTagColumn) return "Reparse Point Tag";
  std::string title = GetColumnInfo(pId).fTitle;
  return title.empty() ? pId.ToString() : title;
}

// View kinds get width 100 and are visible by default. The special columns get only a title. Any
// other id gets its display type and the catalogue title.
TColumnInfo TMetaDataHelper::GetColumnInfo(const TShellColumnId& pId) {
  TColumnInfo info;
  info.fShellColumn = pId;
  if (IsViewType(pId)) {
    info.fTitle = ViewTypeTitle(ViewType(pId), false);
    info.fWidth = 100;
    info.fVisibleByDefault = true;
    return info;
  }
  struct {
    TShellColumnId fId;
    std::string_view fTitle;
  } const special[] = {
      {ChildCountColumn, "Child item count"},      {ItemCountColumn, "Items total"},
      {PermissionAddedColumn, "Permission added"}, {PermissionRemovedColumn, "Permission removed"},
      {InheritanceColumn, "Inheritance"},          {UserGroupColumn, "User/Group"},
      {ReparsePointTagColumn, "Reparse Point Tag"}};
  for (const auto& s : special) {
    if (s.fId == pId) {
      info.fTitle = s.fTitle;
      return info;
    }
  }
  info.fDisplayType = pId.GetDisplayType();
  if (const auto* p = TPropertyCatalogue::Instance().FindByKey(pId)) info.fTitle = p->fTitle;
  // With no catalogue title, the title is the format id's text, a comma and the pid, so a pid of 5
  // ends in ",5".
  if (info.fTitle.empty()) info.fTitle = pId.fmtid.to_string() + "," + std::to_string(pId.pid);
  return info;
}

bool TMetaDataHelper::ContainedIn(const TShellColumnId& pId, const TMetaDataArray& pColumns) {
  return std::find(pColumns.begin(), pColumns.end(), pId) != pColumns.end();
}

// kind_info runs first, so an out-of-range ordinal throws before the cost case. Cost gets the same
// title in short and long form. A long title is used only when the row has one.
std::string TMetaDataHelper::ViewTypeTitle(TViewType pKind, bool pLong) {
  const TViewTypeInfo& info = kind_info(pKind);
  if (static_cast<int>(pKind) == kCostKind) return std::string("Cost") + " (" + "Allocated" + ")";
  if (pLong && !info.fLongTitle.empty()) return std::string(info.fLongTitle);
  return std::string(info.fTitle);
}

// Returns the table name with its "vt_" prefix. Throws for ordinals outside the table.
std::string_view TMetaDataHelper::ViewTypeName(TViewType pKind) { return kind_info(pKind).fName; }

// Checked like kind_info: an ordinal at or past kPatternTargetCount throws instead of indexing
// past the table.
std::string TMetaDataHelper::PatternTargetTitle(TPatternTarget pTarget) {
  auto ordinal = static_cast<int>(pTarget);
  if (ordinal >= kPatternTargetCount)
    throw EUnknownEnumException("Unexpected flag found for enum type TPatternTarget: " +
                                std::to_string(ordinal));
  return std::string(kPatternTargets[static_cast<std::size_t>(ordinal)].fTitle);
}

}  // namespace qor::metadata
