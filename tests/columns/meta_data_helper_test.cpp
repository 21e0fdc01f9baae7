/*
 * Tests the static functions of TMetaDataHelper: turning user-typed column names into
 * TShellColumnId values, naming ids back as canonical and display text, titling view types and
 * pattern targets, and mapping view-type ids to shell keys. Each test walks a table of cases
 * through one or two helper calls, so a new column usually needs one more row rather than a new
 * test. The tests share no state and may run in any order.
 */
#include "columns/meta_data_helper.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sysutils/exceptions.hpp"

namespace qor::metadata {
namespace {

using VT = TViewType;
using H = TMetaDataHelper;

// Uses a non-fatal EXPECT, so a name that fails to parse is reported here and the test goes on
// with the value-initialised id, which then also fails the caller's comparison.
TShellColumnId parse(const std::string& pName) {
  TShellColumnId id{};
  EXPECT_TRUE(H::TryParse(pName, id)) << pName;
  return id;
}

// Order of resolution shows in the expectations: a bare word that is both a view-type name and a
// property short name goes to the view type ("Author" gives vt_OfficeAuthor, only "System.Author"
// gives the shell key), and "FullPath" gives vt_DisplayPath while the title "Path (encoded)" gives
// vt_FullPath. Surrounding double quotes are dropped, and most names match whatever their case,
// but "File Name" matches only as written (see UnknownNamesFail). "Company" has no named constant
// here, so its expected key is spelled out as GUID and pid.
TEST(MetaDataHelperTryParse, ResolvesNamesInStepOrder) {
  const struct {
    const char* fName;
    TShellColumnId fExpected;
  } cases[] = {
      {"NAME", FromViewType(VT::vt_Name)},
      {"Size", FromViewType(VT::vt_Size)},
      {"size", FromViewType(VT::vt_Size)},
      {"Real Size", FromViewType(VT::vt_Size)},
      {"Last Modified", FromViewType(VT::vt_LastChange)},
      {"last modified date", FromViewType(VT::vt_LastChange)},
      {"FULLPATH", FromViewType(VT::vt_DisplayPath)},
      {"FullPath", FromViewType(VT::vt_DisplayPath)},
      {"Path (encoded)", FromViewType(VT::vt_FullPath)},
      {"PATHWITHOUTNAME", FromViewType(VT::vt_PathWithoutName)},
      {"Folder Path", FromViewType(VT::vt_DisplayPathWithoutName)},
      {"MD5", FromViewType(VT::vt_MD5)},
      {"frn", FromViewType(VT::vt_FRN)},
      {"SHA256", FromViewType(VT::vt_SHA256)},
      {"Cost (Allocated)", FromViewType(VT::vt_Cost)},
      {"\"Size\"", FromViewType(VT::vt_Size)},
      {"System.FileCount", FromViewType(VT::vt_Files)},
      {"system.filecount", FromViewType(VT::vt_Files)},
      {"Author", FromViewType(VT::vt_OfficeAuthor)},
      {"Path", FromViewType(VT::vt_DisplayPath)},
      {"Owner", FromViewType(VT::vt_Owner)},
      {"File Name", {kPatternTargetFmtId, 54}},
      {"\"File Name\"", {kPatternTargetFmtId, 54}},
      {"File Group", {kPatternTargetFmtId, 56}},
      {"Qor.ChildCount", ChildCountColumn},
      {"childcount", ChildCountColumn},
      {"QOR.ITEMCOUNT", ItemCountColumn},
      {"ItemCount", ItemCountColumn},
      {"System.Author", TShellColumns::Author()},
      {"SYSTEM.AUTHOR", TShellColumns::Author()},
      {"System.Keywords", TShellColumns::Keywords()},
      {"Keywords", TShellColumns::Keywords()},
      {"Company",
       {{0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}}, 15}},
      {"System.Document.DateSaved", FromViewType(VT::vt_OfficeLastSaveDate)},
      {"Document.DateSaved", FromViewType(VT::vt_OfficeLastSaveDate)},
  };
  // Streaming the input name makes a failing row findable in the output.
  for (const auto& c : cases) EXPECT_EQ(parse(c.fName), c.fExpected) << c.fName;
}

// Each of these must return false: the empty name, a quoted empty name, unknown plain and
// "System." names, the lower-case pattern-target title, an enum identifier and the bare prefix.
TEST(MetaDataHelperTryParse, UnknownNamesFail) {
  for (const char* name :
       {"", "\"\"", "NoSuchColumn", "System.NoSuchProperty", "file name", "vt_Name", "System."}) {
    TShellColumnId id{};
    EXPECT_FALSE(H::TryParse(name, id)) << name;
  }
}

// CanonicalName gives "" for ids with no canonical name (the reparse tag column, an unknown
// summary pid), whereas DisplayName falls back to the "{GUID},pid" text; canonical and display
// names differ for several kinds, e.g. "DisplayPath" is shown as "Path".
TEST(MetaDataHelperNames, CanonicalAndDisplayNames) {
  const struct {
    TShellColumnId fId;
    const char* fCanonical;
    const char* fDisplay;
  } cases[] = {
      {FromViewType(VT::vt_Name), "Name", "Name"},
      {FromViewType(VT::vt_DisplayPath), "DisplayPath", "Path"},
      {FromViewType(VT::vt_Size), "Size", "Size"},
      {FromViewType(VT::vt_LastChange), "LastChange", "Last Modified"},
      {FromViewType(VT::vt_MD5), "MD5", "MD5 Checksum"},
      {FromViewType(VT::vt_FRN), "FRN", "File Reference Number"},
      {FromViewType(VT::vt_FullPath), "FullPath", "Path (encoded)"},
      {FromViewType(VT::vt_Cost), "Cost", "Cost (Allocated)"},
      {FromViewType(VT::vt_SimilarFilename), "SimilarFilename", "Similar Filename"},
      {ChildCountColumn, "Qor.ChildCount", "Child item count"},
      {ItemCountColumn, "Qor.ItemCount", "Items total"},
      {ReparsePointTagColumn, "", "Reparse Point Tag"},
      {{kPatternTargetFmtId, 54}, "FileName", "File Name"},
      {{kPatternTargetFmtId, 60}, "FileContentCaseInsensitive", "File Content (Case Insensitive)"},
      {TShellColumns::Author(), "System.Author", "Authors"},
      {TShellColumns::SaveTime(), "System.Document.DateSaved", "Date last saved"},
      {{guids::kSummary, 9999}, "", "{F29F85E0-4FF9-1068-AB91-08002B27B3D9},9999"},
  };
  // The streamed text is the expected value, which is enough to tell the rows apart.
  for (const auto& c : cases) {
    EXPECT_EQ(H::CanonicalName(c.fId), c.fCanonical) << c.fCanonical;
    EXPECT_EQ(H::DisplayName(c.fId), c.fDisplay) << c.fDisplay;
  }
}

// An unmapped pattern-target pid throws, unlike an unknown property key, whose canonical name is
// just empty.
TEST(MetaDataHelperNames, UnmappedPatternTargetIdRaises) {
  TShellColumnId id{kPatternTargetFmtId, 1};
  EXPECT_THROW(H::CanonicalName(id), EUnknownValueException);
}

// ASSERT stops at the first canonical name that does not parse, since the comparison below would
// then be meaningless for every later kind.
TEST(MetaDataHelperNames, EveryKindRoundTripsThroughItsCanonicalName) {
  for (int k = 0; k < kViewTypeCount; ++k) {
    auto id = FromViewType(static_cast<VT>(k));
    TShellColumnId parsed{};
    ASSERT_TRUE(H::TryParse(H::CanonicalName(id), parsed)) << k;
    // FullPath is the one name that the parser sends elsewhere on purpose.
    if (static_cast<VT>(k) == VT::vt_FullPath)
      EXPECT_EQ(parsed, FromViewType(VT::vt_DisplayPath));
    else
      EXPECT_EQ(parsed, id) << k;
  }
}

// The bool picks the long title, which differs from the short one only for some kinds (Size gives
// "Real Size", Name stays "Name"); the one-argument call shows it has a default. Values past the
// enums' ranges throw EUnknownEnumException rather than yielding an empty title.
TEST(MetaDataHelperTitles, ShortLongAndOutOfRange) {
  EXPECT_EQ(H::ViewTypeTitle(VT::vt_Size, false), "Size");
  EXPECT_EQ(H::ViewTypeTitle(VT::vt_Size, true), "Real Size");
  EXPECT_EQ(H::ViewTypeTitle(VT::vt_Name, true), "Name");
  EXPECT_EQ(H::ViewTypeTitle(VT::vt_DisplayPathWithoutName, true), "Path (Without Name)");
  EXPECT_EQ(H::ViewTypeTitle(VT::vt_Cost, true), "Cost (Allocated)");
  EXPECT_THROW(H::ViewTypeTitle(static_cast<VT>(66)), EUnknownEnumException);
  EXPECT_EQ(H::PatternTargetTitle(TPatternTarget::ptaObjectName), "File or Folder Name");
  EXPECT_THROW(H::PatternTargetTitle(static_cast<TPatternTarget>(10)), EUnknownEnumException);
}

// ToShellColumnId translates a view-type id into the shell key it stands for (vt_FullPath to Path,
// vt_Description to Title), gives an invalid id for kinds without one such as vt_MD5, and returns
// a shell key unchanged.
TEST(MetaDataHelperIds, EquivalentKeysAndSets) {
  EXPECT_EQ(H::ToShellColumnId(FromViewType(VT::vt_Size)), TShellColumns::Size());
  EXPECT_EQ(H::ToShellColumnId(FromViewType(VT::vt_FullPath)), TShellColumns::Path());
  EXPECT_EQ(H::ToShellColumnId(FromViewType(VT::vt_Description)), TShellColumns::Title());
  EXPECT_FALSE(H::ToShellColumnId(FromViewType(VT::vt_MD5)).IsValid());
  EXPECT_EQ(H::ToShellColumnId(TShellColumns::Author()), TShellColumns::Author());

  // InViewTypes is true only for ids made from a view type in the set; a key with another GUID is
  // false.
  TViewTypes kinds{VT::vt_Size, VT::vt_SimilarFilename};
  EXPECT_TRUE(H::InViewTypes(FromViewType(VT::vt_Size), kinds));
  EXPECT_TRUE(H::InViewTypes(FromViewType(VT::vt_SimilarFilename), kinds));
  EXPECT_FALSE(H::InViewTypes(FromViewType(VT::vt_Name), kinds));
  EXPECT_FALSE(H::InViewTypes({guids::kStorage, 2}, kinds));

  TMetaDataArray columns{FromViewType(VT::vt_Name), TShellColumns::Author()};
  EXPECT_TRUE(H::ContainedIn(TShellColumns::Author(), columns));
  EXPECT_FALSE(H::ContainedIn(TShellColumns::Title(), columns));

  // Same GUID, different pid: unequal; null GUID: invalid whatever the pid.
  EXPECT_NE(TShellColumns::Author(), TShellColumns::Title());
  // Validity depends on the GUID alone: the null GUID is invalid with pid 7.
  EXPECT_FALSE((TShellColumnId{TGuid{}, 7}).IsValid());
  // The helper's comparer and TShellColumnIdHash must give the same value for the same id.
  EXPECT_EQ(H::GetComparer()(TShellColumns::Size()), TShellColumnIdHash{}(TShellColumns::Size()));
}

// GetColumnInfo titles come from display names where one exists; the Owner key has none and falls
// back to the "{GUID},pid" text.
TEST(MetaDataHelperIds, ColumnInfoTitles) {
  const struct {
    TShellColumnId fId;
    const char* fTitle;
  } cases[] = {
      {FromViewType(VT::vt_LastAccess), "Last Accessed"},
      {PermissionAddedColumn, "Permission added"},
      {PermissionRemovedColumn, "Permission removed"},
      {InheritanceColumn, "Inheritance"},
      {UserGroupColumn, "User/Group"},
      {TShellColumns::Keywords(), "Tags"},
      {TShellColumns::Owner(), "{9B174B33-40FF-11D2-A27E-00C04FC30871},4"},
  };
  for (const auto& c : cases) EXPECT_EQ(H::GetColumnInfo(c.fId).fTitle, c.fTitle) << c.fTitle;
  EXPECT_EQ(H::GetColumnInfo(TShellColumns::WriteTime()).fDisplayType, 3);
}

}  // namespace
}  // namespace qor::metadata
