/*
 * Checks the shared behaviour of TBaseHierarchicalEnumerator through FakeEnumerator. It covers
 * converting attribute bits to and from letter strings, the option flag rules, and the values and
 * texts the base class derives for standard columns. It also covers folder depth, root ownership,
 * interface casts and remote storage lookup by protocol prefix. Each value test builds a one-item
 * enumerator with single, already moved onto that item, and reads columns through plain and text.
 * Tests that touch process-wide state, such as the file type name resolver and the storage service
 * registry, reset or unregister it so other tests of the binary see the default.
 */
#include "enumerators/base_hierarchical_enumerator.hpp"

#include <gtest/gtest.h>

#include "sysutils/exceptions.hpp"
#include "enumerators/fake_enumerator.hpp"
#include "enumerators/remote_storage_service_registry.hpp"

using namespace qor::enumerators;
using qor::metadata::FromViewType;
using qor::metadata::TViewType;
using travanel_test::FakeEnumerator;
using travanel_test::FakeItem;

namespace {

// Builds an enumerator over the one item below pPath and advances it once with Next, so later
// column reads apply to that item; the EXPECT reports a failed advance instead of silently
// returning an enumerator that has no current item.
std::shared_ptr<FakeEnumerator> single(FakeItem pItem, std::string pPath = "/data/") {
  auto e = std::make_shared<FakeEnumerator>(std::move(pPath), std::vector<FakeItem>{pItem});
  EXPECT_TRUE(e->Next());
  return e;
}

// plain and text turn a view type into its column id and read the integer or the formatted form of
// that column for the current item.
std::int64_t plain(IHierarchicalEnumerator& e, TViewType k) {
  return e.GetPlainValue(FromViewType(k));
}
std::string text(IHierarchicalEnumerator& e, TViewType k) {
  return e.GetFormattedString(FromViewType(k));
}

}  // namespace

TEST(AttributeLetters, ToLetters) {
  struct {
    TAttributes attributes;
    const char* letters;
  } cases[] = {
      {0x23, "RHA"},
      {0x21, "RA"},
      {0x810, "DC"},
      {0, ""},
      {0x80000000, ""},
      {0x400 | 0x10, "DL"},
      {0x200 | 0x20, "AQ"},
      {0x8000, "Z"},
      {0x2000, "I"},
      {0x400000 | 0x1000, "OM"},
      {0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x800 | 0x200 | 0x100 | 0x1000 | 0x100000 | 0x80000 | 0x400 |
           0x4000 | 0x8000 | 0x2000 | 0x400000,
       "RHSDACQTOUPLEZIM"},
  };
  // Letters come out in one fixed order whatever the order of the bits, as the full-set case
  // shows; a bit with no letter, such as 0x80000000 here, is dropped and yields an empty string.
  for (const auto& c : cases) EXPECT_EQ(AttributesToLetters(c.attributes), c.letters) << c.letters;
}

TEST(AttributeLetters, FromLetters) {
  struct {
    const char* letters;
    TAttributes attributes;
  } cases[] = {{"", 0},
               {"ah", 0x22},
               {"*", 0xDF37},
               {"N", 0x2000},
               {"i", 0x2000},
               {"rhsdacqtoupl", 0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x800 | 0x200 | 0x100 | 0x1000 |
                                    0x100000 | 0x80000 | 0x400},
               {"EZM", 0x4000 | 0x8000 | 0x400000}};
  for (const auto& c : cases) EXPECT_EQ(LettersToAttributes(c.letters), c.attributes) << c.letters;
}

TEST(AttributeLetters, Errors) {
  try {
    LettersToAttributes("RR");
    FAIL();
  } catch (const qor::EConvertError& e) {
    EXPECT_STREQ(e.what(), "File Attribute 'R' exists more then one time in string 'RR'");
  }
  try {
    LettersToAttributes("AX");
    FAIL();
  } catch (const qor::EConvertError& e) {
    EXPECT_STREQ(e.what(), "Unknown File Attribute 'X' in string 'AX'");
  }
  EXPECT_THROW(LettersToAttributes("IN"), qor::EConvertError);
}

TEST(AttributeLetters, FromNumbersAndVariants) {
  // -1 and 0xFFFFFFFF both map to kInvalidAttributes. Variants convert from letter strings or from
  // integers, and a null variant gives kInvalidAttributes as well.
  EXPECT_EQ(AttributesFromNumber(-1), kInvalidAttributes);
  EXPECT_EQ(AttributesFromNumber(0xFFFFFFFFLL), kInvalidAttributes);
  EXPECT_EQ(AttributesFromNumber(0x21), 0x21u);
  EXPECT_EQ(VariantToAttributes(TMetaDataValue::FromString("ra")), 0x21u);
  EXPECT_EQ(VariantToAttributes(TMetaDataValue::FromInt64(-1)), kInvalidAttributes);
  EXPECT_EQ(VariantToAttributes(TMetaDataValue::FromInt32(0x10)), 0x10u);
  EXPECT_EQ(VariantToAttributes(TMetaDataValue::Null()), kInvalidAttributes);
}

TEST(EnumeratorFlags, ResetRule) {
  FakeEnumerator e("/x/", {}, THierarchicalEnumeratorOptions::Create({heoLegacy, heoFollowLinks}));
  // A flag set holding only heoDefault keeps the flags given at construction. Any other set
  // replaces them, including heoDefault together with other flags, or the empty set.
  e.Reset(heoDefault);
  EXPECT_EQ(e.Flags(), (heoLegacy | heoFollowLinks));
  e.Reset({heoDefault, heoLegacy});
  EXPECT_EQ(e.Flags(), (heoDefault | heoLegacy));
  e.Reset({});
  EXPECT_TRUE(e.Flags().empty());
}

TEST(EnumeratorFlags, BitValues) {
  // The flag bits are fixed numbers that callers may store. heoKeepLastAccessDate is 0x4000,
  // heoUseBackupPrivilege with heoLegacy is 0x30, and heoDontFollowLinksIfAllSiblingsAreLinks
  // alone is 0x2000.
  EXPECT_EQ(THierarchicalEnumeratorFlags(heoKeepLastAccessDate).bits(), 0x4000);
  EXPECT_EQ((heoUseBackupPrivilege | heoLegacy).bits(), 0x30);
  auto f = THierarchicalEnumeratorFlags{heoTrackHardLinksAndADS};
  f.include(heoDontFollowLinksIfAllSiblingsAreLinks);
  EXPECT_TRUE(f.contains(heoDontFollowLinksIfAllSiblingsAreLinks));
  f.exclude(heoTrackHardLinksAndADS);
  EXPECT_EQ(f.bits(), 0x2000);
}

TEST(BaseValues, LastAccessCorrectedOnlyInPlainValue) {
  // Access 100 is older than change 200, so the plain last-access value is raised to 200, while
  // GetLastAccessDate still reports the stored 100.
  auto e = single({.name = "f.txt", .attributes = 0x20, .access = 100, .change = 200});
  EXPECT_EQ(plain(*e, TViewType::vt_LastAccess), 200);
  EXPECT_EQ(plain(*e, TViewType::vt_LastChange), 200);
  EXPECT_EQ(e->GetLastAccessDate().fValue, 100u);
  // An unset access date of 0 is not raised to the change date: it stays 0 and formats as an empty
  // string.
  auto unset = single({.name = "g", .access = 0, .change = 200});
  EXPECT_EQ(plain(*unset, TViewType::vt_LastAccess), 0);
  EXPECT_EQ(text(*unset, TViewType::vt_LastAccess), "");
}

TEST(BaseValues, CompressionRate) {
  struct {
    std::int64_t size, allocated, rate;
    const char* text;
  } cases[] = {{1000, 250, 750000, "75.0 %"},
               {1000, 4096, kNullValue, ""},
               {1000, 0, kNullValue, ""},
               {1000, 1000, kNullValue, ""},
               {3, 1, 666667, "66.7 %"}};
  // The rate is 1 - allocated/size in millionths, rounded. 1000/250 gives 750000, shown as 75.0 %,
  // and 3/1 gives 666667, shown as 66.7 %. An allocation that is zero, equal to the size or larger
  // gives kNullValue and an empty text.
  for (const auto& c : cases) {
    auto e = single({.name = "c", .attributes = 0x820, .size = c.size, .allocated = c.allocated});
    EXPECT_EQ(plain(*e, TViewType::vt_CompressionRate), c.rate) << c.size << "/" << c.allocated;
    EXPECT_EQ(text(*e, TViewType::vt_CompressionRate), c.text);
  }
}

TEST(BaseValues, NamesAndExtensions) {
  struct {
    const char* name;
    const char* extension;
    const char* without;
  } cases[] = {{"a.abcdefghijklmnopqrstuvwxyz0123456", "", "a"},
               {"a.abcdefghijklmnopqrstuvwxyz012345", ".abcdefghijklmnopqrstuvwxyz012345", "a"},
               {"report.final.pdf", ".pdf", "report.final"},
               {"Makefile", "", "Makefile"},
               {".bashrc", ".bashrc", ""}};
  // The extension is split at the last dot. One of 32 characters after the dot is accepted, but 33
  // counts as no extension. A name that starts with its only dot, like .bashrc, is all extension
  // with an empty rest.
  for (const auto& c : cases) {
    auto e = single({.name = c.name, .attributes = 0x20});
    EXPECT_EQ(text(*e, TViewType::vt_Extension), c.extension) << c.name;
    EXPECT_EQ(text(*e, TViewType::vt_NameWithoutExtension), c.without) << c.name;
  }
}

TEST(BaseValues, TextsOfCommonColumns) {
  // The built-in type names, not those of a source registered by another test of this binary.
  SetFileTypeNameResolver(nullptr);
  // 1500 bytes is 1500/1024 = 1.4648, which formats as 1.46 KB; the name ä.txt counts 5 units and
  // /data/ä.txt counts 11.
  auto e = single({.name = "ä.txt", .attributes = 0x21, .size = 1500});
  EXPECT_EQ(text(*e, TViewType::vt_Name), "ä.txt");
  EXPECT_EQ(text(*e, TViewType::vt_FullPath), "/data/ä.txt");
  EXPECT_EQ(text(*e, TViewType::vt_DisplayPath), "/data/ä.txt");
  EXPECT_EQ(text(*e, TViewType::vt_PathWithoutName), "/data/");
  EXPECT_EQ(text(*e, TViewType::vt_Attributes), "RA");
  EXPECT_EQ(plain(*e, TViewType::vt_Attributes), 0x21);
  EXPECT_EQ(text(*e, TViewType::vt_Size), "1.46 KB");
  EXPECT_EQ(plain(*e, TViewType::vt_PathLength), 11);  // "ä" is one UTF-16 unit
  EXPECT_EQ(text(*e, TViewType::vt_PathLength), "11");
  EXPECT_EQ(plain(*e, TViewType::vt_NameLength), 5);
  // A file counts as one file and no folders; a folder gets kNullValue for both counts, as the
  // folder case below checks.
  EXPECT_EQ(plain(*e, TViewType::vt_Files), 1);
  EXPECT_EQ(plain(*e, TViewType::vt_Folders), 0);
  EXPECT_EQ(plain(*e, TViewType::vt_Hardlinks), 1);
  EXPECT_EQ(text(*e, TViewType::vt_ProtocolPrefix), "fake:");
  EXPECT_EQ(text(*e, TViewType::vt_PathDelimiter), "/");
  // With no resolver set, the type of a file is built from its extension (".txt" gives "TXT
  // File"), and a folder gets "Folder".
  EXPECT_EQ(text(*e, TViewType::vt_FileType), "TXT File");
  EXPECT_EQ(e->GetPlainValue(CompressionStateColumn), 1);
  auto folder = single({.name = "sub", .attributes = 0x810});
  EXPECT_EQ(plain(*folder, TViewType::vt_Files), kNullValue);
  EXPECT_EQ(plain(*folder, TViewType::vt_Folders), kNullValue);
  EXPECT_EQ(text(*folder, TViewType::vt_FileType), "Folder");
  EXPECT_EQ(folder->GetPlainValue(CompressionStateColumn), 2);
}

TEST(BaseValues, ByteSizeTexts) {
  struct {
    std::int64_t size;
    const char* text;
  } cases[] = {{0, "0 bytes"},       {1023, "1023 bytes"},         {1024, "1.00 KB"},
               {5000, "4.88 KB"},    {15000, "14.6 KB"},           {150000, "146 KB"},
               {1048576, "1.00 MB"}, {1073741824LL * 3, "3.00 GB"}};
  // Below 1024 the size prints in whole bytes. Above it, three significant digits are kept:
  // 5000/1024 = 4.88 KB, 15000/1024 = 14.6 KB, 150000/1024 = 146 KB.
  for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.size), c.text) << c.size;
  // A negative size formats as an empty text rather than a number.
  auto negative = single({.name = "n", .size = -5});
  EXPECT_EQ(text(*negative, TViewType::vt_Size), "");
}

TEST(BaseValues, MetaDataVariants) {
  // A size comes back as an Int64 variant and a date as a Date variant with the raw file time. A
  // name comes back as a string. A column with no value, here MD5 or an unknown shell column id,
  // comes back null.
  auto e = single({.name = "f.txt", .attributes = 0x20, .size = 7, .change = 5});
  auto size = e->GetMetaDataValue(FromViewType(TViewType::vt_Size));
  ASSERT_EQ(size.Kind(), TMetaDataValue::TKind::mvInt64);
  EXPECT_EQ(size.AsInt64(), 7);
  auto date = e->GetMetaDataValue(FromViewType(TViewType::vt_LastChange));
  ASSERT_EQ(date.Kind(), TMetaDataValue::TKind::mvDate);
  EXPECT_EQ(date.AsDate().fValue, 5u);
  auto name = e->GetMetaDataValue(FromViewType(TViewType::vt_Name));
  EXPECT_EQ(name.AsString(), "f.txt");
  EXPECT_TRUE(e->GetMetaDataValue(FromViewType(TViewType::vt_MD5)).IsNull());
  EXPECT_TRUE(e->GetMetaDataValue(TShellColumnId{{1, 2, 3, {}}, 4}).IsNull());
  // Unknown columns fall back to the variant, null by default.
  EXPECT_EQ(plain(*e, TViewType::vt_MD5), kNullValue);
}

TEST(BaseValues, VariantToInt64) {
  // ToInt64 returns the given default for empty, null and non-numeric strings. It trims spaces
  // around a number, truncates a double (2.5 gives 2) and yields a date's raw value.
  EXPECT_EQ(TMetaDataValue::Empty().ToInt64(7), 7);
  EXPECT_EQ(TMetaDataValue::Null().ToInt64(7), 7);
  EXPECT_EQ(TMetaDataValue::FromString(" 42 ").ToInt64(7), 42);
  EXPECT_EQ(TMetaDataValue::FromString("4x").ToInt64(7), 7);
  EXPECT_EQ(TMetaDataValue::FromDouble(2.5).ToInt64(7), 2);
  EXPECT_EQ(TMetaDataValue::FromDate({99}).ToInt64(7), 99);
}

TEST(FolderDepth, DepthOfPaths) {
  struct {
    const char* path;
    const char* delimiter;
    std::uint64_t depth;
  } cases[] = {{"/", "/", 0},
               {"/a/", "/", 1},
               {"/a/b", "/", 2},
               {"/a/./b/../c/", "/", 2},
               {"C:\\", "\\", 0},
               {"C:\\a\\", "\\", 1},
               {"\\\\srv\\share\\", "\\", 2},
               {"\\\\", "\\", 0},
               {"\\\\*", "\\", 0},
               {"\\\\?\\UNC\\srv\\share\\", "\\", 2},
               {"\\\\?\\C:\\a\\b\\", "\\", 2},
               {"http://host/a/b/", "/", 2},
               {"gdrive://x/a/b/", "/", 1}};
  for (const auto& c : cases)
    EXPECT_EQ(TBaseHierarchicalEnumerator::GetDepth(c.path, c.delimiter), c.depth) << c.path;
}

TEST(FolderDepth, DirLevelOfRootAndChildren) {
  // The root walks /data/ holding sub and x, sub holds inner, and inner holds f. DirLevel counts
  // from 1 at the walk's root. DirLevelAbsolute adds the depth of /data/, which is 1, so it gives
  // 2 at the top and 4 for f.
  FakeItem tree{.name = "sub",
                .attributes = 0x10,
                .children = {{.name = "inner", .attributes = 0x10, .children = {{.name = "f"}}}}};
  auto root =
      std::make_shared<FakeEnumerator>("/data/", std::vector<FakeItem>{tree, {.name = "x"}});
  ASSERT_TRUE(root->Next());
  EXPECT_EQ(plain(*root, TViewType::vt_DirLevel), 1);
  EXPECT_EQ(plain(*root, TViewType::vt_DirLevelAbsolute), 2);
  EXPECT_EQ(text(*root, TViewType::vt_DirLevelAbsolute), "2");
  auto child = root->GetChildHierarchicalEnumerator();
  ASSERT_TRUE(child && child->Next());
  // A child enumerator's paths are built from the parent item's full path plus a delimiter, so the
  // first item of sub's level is /data/sub/inner.
  EXPECT_EQ(child->GetFullPath(), "/data/sub/inner");
  EXPECT_EQ(plain(*child, TViewType::vt_DirLevel), 2);
  auto grandchild = child->GetChildHierarchicalEnumerator();
  ASSERT_TRUE(grandchild && grandchild->Next());
  EXPECT_EQ(text(*grandchild, TViewType::vt_DirLevel), "3");
  EXPECT_EQ(plain(*grandchild, TViewType::vt_DirLevelAbsolute), 4);
}

TEST(RootReference, RootDoesNotKeepItselfAliveButChildrenDo) {
  // The root reports itself as RootEnumerator without holding a strong reference to itself, while
  // each child does hold the root, so the root lives exactly as long as its last child.
  std::weak_ptr<FakeEnumerator> weak_root;
  std::shared_ptr<IHierarchicalEnumerator> child;
  {
    auto root = std::make_shared<FakeEnumerator>(
        "/d/",
        std::vector<FakeItem>{{.name = "s", .attributes = 0x10, .children = {{.name = "f"}}}});
    weak_root = root;
    ASSERT_TRUE(root->Next());
    EXPECT_EQ(root->RootEnumerator().get(), static_cast<IHierarchicalEnumerator*>(root.get()));
    child = root->GetChildHierarchicalEnumerator();
  }
  EXPECT_FALSE(weak_root.expired());  // the child holds the root of its walk
  ASSERT_TRUE(child->Next());
  EXPECT_EQ(plain(*child, TViewType::vt_DirLevel), 2);
  child.reset();
  EXPECT_TRUE(weak_root.expired());
}

TEST(RootReference, InterfacesByDynamicCast) {
  std::shared_ptr<IHierarchicalEnumerator> e =
      std::make_shared<FakeEnumerator>("/d/", std::vector<FakeItem>{});
  // Through the base class an enumerator offers storage-service lookup and formatting, but not the
  // supplier interface, which a class must add itself.
  EXPECT_TRUE(std::dynamic_pointer_cast<IRemoteStorageServiceProvider>(e));
  EXPECT_TRUE(std::dynamic_pointer_cast<IMetaDataFormatter>(e));
  EXPECT_FALSE(std::dynamic_pointer_cast<IMetaDataSupplier>(e));
}

namespace {
// Records the base path it was created for, so the test can check what the registry passed in.
class FakeService : public IRemoteStorageService {
 public:
  explicit FakeService(std::string pBase) : fBase(std::move(pBase)) {}
  std::string fBase;
};
}  // namespace

TEST(RemoteStorage, ResolvedByProtocolPrefix) {
  auto e = std::make_shared<FakeEnumerator>("/d/", std::vector<FakeItem>{});
  // Before a factory is registered for fake:, no service is found. After registering, the lookup
  // uses the enumerator's protocol prefix and hands the enumerated path /d/ to the factory.
  EXPECT_EQ(e->GetRemoteStorageService(), nullptr);
  TRemoteStorageServiceRegistry::Register(
      "fake:", [](const std::string& p) { return std::make_shared<FakeService>(p); });
  auto service = std::dynamic_pointer_cast<FakeService>(e->GetRemoteStorageService());
  ASSERT_TRUE(service);
  EXPECT_EQ(service->fBase, "/d/");
  // The registry is process-wide, so the entry is removed again for the other tests of the binary.
  TRemoteStorageServiceRegistry::Unregister("fake:");
}
