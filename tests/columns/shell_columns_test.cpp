/*
 * Pins the GUID and pid behind each TShellColumns accessor and column constant, and the catalogue
 * name each one prints as. Further tests cover id equality and validity, fixed column ids,
 * case-insensitive lookup by name, display types, and uniqueness of catalogue names and keys.
 */
#include "columns/shell_columns.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "columns/property_catalogue.hpp"

namespace qor::metadata {
namespace {

using C = TShellColumns;

// One expected key: the id under test, its GUID in braced upper-case text, its pid, and the name
// ToString must return.
struct KeyCase {
  TShellColumnId fId;
  const char* fGuid;
  std::uint32_t fPid;
  const char* fCanonical;  // "" when the catalogue has no name for it
};

// Owner, the three column constants and FixColumnId(3) have no catalogue name, so their expected
// name is ""; FixColumnId(3) keeps 3 as its pid.
const KeyCase kKeys[] = {
    {C::Name(), "{B725F130-47EF-101A-A5F1-02608C9EEBAC}", 10, "System.ItemNameDisplay"},
    {C::Size(), "{B725F130-47EF-101A-A5F1-02608C9EEBAC}", 12, "System.Size"},
    {C::Attributes(), "{B725F130-47EF-101A-A5F1-02608C9EEBAC}", 13, "System.FileAttributes"},
    {C::WriteTime(), "{B725F130-47EF-101A-A5F1-02608C9EEBAC}", 14, "System.DateModified"},
    {C::CreateTime(), "{B725F130-47EF-101A-A5F1-02608C9EEBAC}", 15, "System.DateCreated"},
    {C::AccessTime(), "{B725F130-47EF-101A-A5F1-02608C9EEBAC}", 16, "System.DateAccessed"},
    {C::AllocationSize(), "{B725F130-47EF-101A-A5F1-02608C9EEBAC}", 18,
     "System.FileAllocationSize"},
    {C::Path(), "{28636AA6-953D-11D2-B5D6-00C04FD918D0}", 30, "System.ParsingPath"},
    {C::ElementType(), "{28636AA6-953D-11D2-B5D6-00C04FD918D0}", 11, "System.ItemType"},
    {C::FileCount(), "{28636AA6-953D-11D2-B5D6-00C04FD918D0}", 12, "System.FileCount"},
    {C::ParentFolder(), "{E3E0584C-B788-4A5A-BB20-7F5A44C9ACDD}", 6,
     "System.ItemFolderPathDisplay"},
    {C::FileExtension(), "{E4F10A3C-49E6-405D-8288-A23BD4EEAA6C}", 100, "System.FileExtension"},
    {C::FileDescription(), "{0CEF7D53-FA64-11D1-A203-0000F81FEDEE}", 3, "System.FileDescription"},
    {C::FileVersion(), "{0CEF7D53-FA64-11D1-A203-0000F81FEDEE}", 4, "System.FileVersion"},
    {C::Title(), "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}", 2, "System.Title"},
    {C::Author(), "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}", 4, "System.Author"},
    {C::Keywords(), "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}", 5, "System.Keywords"},
    {C::Comment(), "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}", 6, "System.Comment"},
    {C::LastPrinted(), "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}", 11, "System.Document.LastPrinted"},
    {C::ContentCreated(), "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}", 12,
     "System.Document.DateCreated"},
    {C::SaveTime(), "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}", 13, "System.Document.DateSaved"},
    {C::ShortcutTarget(), "{B9B4B3FC-2B51-4A42-B5D8-324146AFCF25}", 2,
     "System.Link.TargetParsingPath"},
    {C::Photo_DateTaken(), "{14B81DA1-0135-4D31-96D9-6CBFC9671A99}", 36867,
     "System.Photo.DateTaken"},
    {C::StorageProviderUIStatus(), "{E77E90DF-6271-4F5B-834F-2DD1F245DDA4}", 2,
     "System.StorageProviderUIStatus"},
    {C::StorageProviderState(), "{E77E90DF-6271-4F5B-834F-2DD1F245DDA4}", 3,
     "System.StorageProviderState"},
    {C::Owner(), "{9B174B33-40FF-11D2-A27E-00C04FC30871}", 4, ""},
    {ChildCountColumn, "{F074E564-364D-42FA-B848-3BA8DCB31D0E}", 200, ""},
    {ItemCountColumn, "{F074E564-364D-42FA-B848-3BA8DCB31D0E}", 206, ""},
    {ReparsePointTagColumn, "{F074E564-364D-42FA-B848-3BA8DCB31D0E}", 212, ""},
    {FixColumnId(3), "{00000002-0000-0000-C000-000000000046}", 3, ""},
};

TEST(ShellColumns, KeysAndCanonicalNames) {
  for (const auto& k : kKeys) {
    EXPECT_EQ(k.fId.fmtid.to_string(), k.fGuid) << k.fCanonical;
    EXPECT_EQ(k.fId.pid, k.fPid) << k.fCanonical;
    EXPECT_EQ(k.fId.ToString(), k.fCanonical) << k.fGuid << "," << k.fPid;
    // The reverse lookup runs only for named keys, because FromString("") yields an invalid id
    // rather than the key.
    if (*k.fCanonical) EXPECT_EQ(TShellColumnId::FromString(k.fCanonical), k.fId);
  }
}

TEST(ShellColumns, EqualityAndValidity) {
  EXPECT_TRUE(C::IsEqualShellColumnId(C::Title(), C::Title()));
  EXPECT_FALSE(C::IsEqualShellColumnId(C::Title(), C::Author()));
  // Size and FileCount share pid 12, so equality must compare the GUID as well.
  EXPECT_FALSE(C::IsEqualShellColumnId(C::Size(), C::FileCount()));  // same pid, other GUID
  EXPECT_FALSE(C::Invalid().IsValid());
  // FixColumnId ids are told apart from catalogue keys, which IsFixColumnId rejects.
  EXPECT_TRUE(IsFixColumnId(FixColumnId(1)));
  EXPECT_FALSE(IsFixColumnId(C::Size()));
}

TEST(PropertyCatalogue, LookupIgnoresCaseAndUnknownNamesAreInvalid) {
  EXPECT_EQ(TShellColumnId::FromString("system.author"), C::Author());
  EXPECT_EQ(TShellColumnId::FromString("SYSTEM.DOCUMENT.DATESAVED"), C::SaveTime());
  EXPECT_FALSE(TShellColumnId::FromString("System.NoSuchProperty").IsValid());
  EXPECT_FALSE(TShellColumnId::FromString("").IsValid());
  // A valid key missing from the catalogue prints as "", the same text an unknown name would need,
  // so names cannot round-trip for such keys.
  EXPECT_EQ((TShellColumnId{guids::kSummary, 9999}).ToString(), "");
}

// Unknown keys report 255 whether the id is invalid or valid but missing from the catalogue.
TEST(PropertyCatalogue, DisplayTypes) {
  const struct {
    TShellColumnId fId;
    int fDisplayType;
  } cases[] = {{C::Title(), 0},
               {C::Size(), 1},
               {C::WriteTime(), 3},
               {C::Invalid(), 255},
               {{guids::kSummary, 9999}, 255}};
  for (const auto& c : cases) EXPECT_EQ(c.fId.GetDisplayType(), c.fDisplayType);
}

TEST(PropertyCatalogue, NamesAndKeysAreUnique) {
  std::set<std::string> names;
  std::set<std::string> keys;
  // Joining GUID and pid with a comma keeps distinct keys from producing the same text.
  for (const auto& p : TPropertyCatalogue::Instance().Properties()) {
    std::string upper(p.fCanonicalName);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(names.insert(upper).second) << p.fCanonicalName;
    EXPECT_TRUE(keys.insert(p.fKey.fmtid.to_string() + "," + std::to_string(p.fKey.pid)).second)
        << p.fCanonicalName;
    EXPECT_TRUE(p.fCanonicalName.starts_with("System.")) << p.fCanonicalName;
    EXPECT_FALSE(p.fTitle.empty()) << p.fCanonicalName;
  }
  // These names must be present in the catalogue, looked up with the exact case given.
  for (const char* name : {"System.Subject", "System.Company", "System.Category", "System.FileName",
                           "System.Document.PageCount"})
    EXPECT_NE(TPropertyCatalogue::Instance().FindByName(name), nullptr) << name;
}

}  // namespace
}  // namespace qor::metadata
