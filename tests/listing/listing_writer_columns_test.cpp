// Writer cells that come from elsewhere than the enumerator: supplier values, fix columns,
// the database target and the property catalogue.
#include <gtest/gtest.h>

#include <map>

#include "listing/listing_writer.hpp"
#include "listing/writer_fixture.hpp"
#include "columns/shell_columns.hpp"
#include "sysutils/date_utils.hpp"

namespace travanel_test {
namespace {

using qor::enumerators::IMetaDataFormatter;
using qor::enumerators::TMetaDataValue;
using qor::metadata::TShellColumns;
using V = TViewType;

// Answers fixed values by column and remembers which items it was asked about.
class TFakeSupplier : public qor::enumerators::IMetaDataSupplier {
 public:
  // Keyed only by the first fmtid field and the pid, so two columns that differ only in the rest
  // of their fmtid share one value.
  std::map<std::pair<std::uint32_t, std::uint32_t>, TMetaDataValue> fValues;
  std::vector<std::string> fAskedFor;

  void Set(const TShellColumnId& pColumn, TMetaDataValue pValue) {
    fValues[{pColumn.fmtid.Data1, pColumn.pid}] = std::move(pValue);
  }
  TMetaDataValue GetValue(IMetaDataFormatter& pObject, const TShellColumnId& pColumn,
                          bool&) override {
    // Records the item's name, read back through the formatter, on every call, including calls for
    // keys that have no value.
    fAskedFor.push_back(pObject.GetFormattedString(FromViewType(V::vt_Name)));
    auto it = fValues.find({pColumn.fmtid.Data1, pColumn.pid});
    return it == fValues.end() ? TMetaDataValue::Null() : it->second;
  }
};

// An enumerator that answers column values itself.
class TSupplyingEnumerator : public TFakeEnumerator, public TFakeSupplier {
 public:
  using TFakeEnumerator::TFakeEnumerator;
};

// A key the property catalogue does not describe: plain value texts.
constexpr TShellColumnId kUndescribed{{0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}}, 3};

using ListingWriterColumnsTest = WriterFixture;

// Shows how each value kind becomes a cell. Strings are quoted with inner quotes doubled, and the
// direction marks around the author are dropped; integers stay bare. The keywords array joins its
// non-empty items with "; ", while the undescribed array keeps its empty item and joins with ", ".
// A double becomes quoted text. The folder row gets the same supplied values, apart from version
// and hash.
TEST_F(ListingWriterColumnsTest, SupplierValuesByKind) {
  auto supplier = std::make_shared<TFakeSupplier>();
  // Direction marks wrapped around the author text; none of them shows up in the expected cell.
  const std::string lrm = "\xe2\x80\x8e", lre = "\xe2\x80\xaa", pdf = "\xe2\x80\xac";
  supplier->Set(FromViewType(V::vt_Version), TMetaDataValue::FromString("1.2.3"));
  supplier->Set(FromViewType(V::vt_MD5), TMetaDataValue::FromString("d41d8cd9"));
  supplier->Set(FromViewType(V::vt_Hardlinks), TMetaDataValue::FromInt64(2));
  supplier->Set(TShellColumns::Author(),
                TMetaDataValue::FromString(lre + lrm + "Ann \"A\"" + lrm + pdf));
  supplier->Set(
      TShellColumns::Keywords(),
      TMetaDataValue::FromArray({TMetaDataValue::FromString("x"), TMetaDataValue::FromString(""),
                                 TMetaDataValue::FromInt32(7)}));
  supplier->Set(kUndescribed, TMetaDataValue::FromArray({TMetaDataValue::FromString(""),
                                                         TMetaDataValue::FromString("b")}));
  supplier->Set(TShellColumns::ContentCreated(), TMetaDataValue::FromDate({kTime}));
  supplier->Set(TShellColumns::Title(), TMetaDataValue::FromDouble(2.5));
  // The default supplier answers for every item under the root.
  fDefaultSupplier = supplier;
  fTree = {TFakeItem::File("f"), TFakeItem::Dir("d")};

  auto p = Params();
  p.IncludeHeader = false;
  p.IncludeFolders = true;
  p.ReplaceActiveColumns({FromViewType(V::vt_Name), FromViewType(V::vt_Version),
                          FromViewType(V::vt_MD5), FromViewType(V::vt_Hardlinks),
                          TShellColumns::Author(), TShellColumns::Keywords(), kUndescribed,
                          TShellColumns::ContentCreated(), TShellColumns::Title(),
                          TShellColumns::Size()});
  Run(p);
  EXPECT_EQ(fOut,
            "\"f\",\"1.2.3\",\"d41d8cd9\",2,\"Ann \"\"A\"\"\",\"x; 7\",\", b\","
            "\"2024-03-07T14:05:09\",\"2.5\",\"\"\r\n"
            // A folder has no version or hash; the supplier is not asked for them.
            "\"d\",\"\",\"\",2,\"Ann \"\"A\"\"\",\"x; 7\",\", b\",\"2024-03-07T14:05:09\","
            "\"2.5\",\"\"\r\n");
}

// One file of size 5 under "/root/" with every time set, checked one column per run. Allocated
// rounds 5 up to 4096, PathLength counts the 11 bytes of "/root/f.txt", DirLevel is 1 for a child
// of the root, and dates come out unquoted. Text columns are quoted even when empty, as MD5 shows,
// while FRN and OfficeLastSaveDate give nothing at all.
TEST_F(ListingWriterColumnsTest, CellTextsByKind) {
  struct {
    TViewType kind;
    std::string cell;
  } cases[] = {
      {V::vt_Name, "\"f.txt\""},
      {V::vt_DisplayPath, "\"/root/f.txt\""},
      {V::vt_Size, "5"},
      {V::vt_Allocated, "4096"},
      {V::vt_Files, "1"},
      {V::vt_Folders, "0"},
      {V::vt_Owner, "\"owner\""},
      {V::vt_Attributes, "\"A\""},
      {V::vt_Extension, "\".txt\""},
      {V::vt_PathLength, "11"},
      {V::vt_DirLevel, "1"},
      {V::vt_PathWithoutName, "\"/root/\""},
      {V::vt_LastAccess, "2024-03-07T14:05:09"},
      // The item's own path, never folder and name joined by the supplier.
      {V::vt_FullPath, "\"/root/f.txt\""},
      // Answered by the supplier; there is none here.
      {V::vt_MD5, "\"\""},
      {V::vt_FRN, ""},
      {V::vt_OfficeLastSaveDate, ""},
  };
  for (const auto& c : cases) {
    // The output is cleared and the tree rebuilt for each case, so each run checks exactly one
    // line.
    fOut.clear();
    fTree = {TFakeItem::File("f.txt", 5, kTime)};
    Run(Columns({c.kind}));
    EXPECT_EQ(fOut, c.cell + "\r\n") << static_cast<int>(c.kind);
  }
}

// Checks the order in which value sources are tried. Without any supplier the cell is empty, a
// default supplier fills it, and an enumerator that is itself a supplier wins over the default.
TEST_F(ListingWriterColumnsTest, WhichSupplierAnswers) {
  fTree = {TFakeItem::File("f")};
  auto p = Columns({V::vt_Name, V::vt_Version});

  // No supplier at all: empty cells.
  Run(p);
  EXPECT_EQ(fOut, "\"f\",\"\"\r\n");

  // The default supplier for the root path.
  auto fallback = std::make_shared<TFakeSupplier>();
  fallback->Set(FromViewType(V::vt_Version), TMetaDataValue::FromString("fallback"));
  fDefaultSupplier = fallback;
  fOut.clear();
  Run(p);
  EXPECT_EQ(fOut, "\"f\",\"fallback\"\r\n");

  // An enumerator that supplies values itself comes first.
  auto root = std::make_shared<TFakeItem>(TFakeItem::Dir("", {TFakeItem::File("f")}));
  // The tree is built by hand because the enumerator must be a TSupplyingEnumerator, which ForTree
  // cannot return.
  auto own = std::make_shared<TSupplyingEnumerator>(root, "/root/");
  own->Set(FromViewType(V::vt_Version), TMetaDataValue::FromString("own"));
  fRoot = own;
  fOut.clear();
  Run(p);
  EXPECT_EQ(fOut, "\"f\",\"own\"\r\n");
  // The enumerator's own supplier was asked exactly once, for the single file.
  EXPECT_EQ(own->fAskedFor, std::vector<std::string>{"f"});
}

// Fix columns are read from names of the form "FixColumn <content>". The keyword matches in any
// case, and the spaces and trailing tab around the content are dropped, as are the bytes before
// "say". The header always reads FixColumn. A bare keyword gives an empty cell, and quotes in the
// content are doubled in the cell like in any other text.
TEST_F(ListingWriterColumnsTest, FixColumns) {
  fTree = {TFakeItem::File("f")};
  auto p = Params();
  p.IncludeTitle = false;
  auto first = qor::listing::ColumnIdFromName("FixColumn  Content 1\t", p);
  auto blank = qor::listing::ColumnIdFromName("FIXCOLUMN", p);
  auto quote = qor::listing::ColumnIdFromName("FIXCOLUMN \xc2\xa0say \"x\"", p);
  p.ReplaceActiveColumns({FromViewType(V::vt_Name), first, blank, quote});
  Run(p);
  EXPECT_EQ(fOut,
            "\"Name\",\"FixColumn\",\"FixColumn\",\"FixColumn\"\r\n"
            "\"f\",\"Content 1\",\"\",\"say \"\"x\"\"\"\r\n");
}

// 1000 items make the writer report its count twice, at 500 and at 1000, while the rows go to the
// fake target and not to the text output.
TEST_F(ListingWriterColumnsTest, DatabaseRowsAreEncodedAndCounted) {
  fTree = {TFakeItem::File("a b'c;d.txt", 12, kTime), TFakeItem::File("nodate", 1, 0)};
  for (int i = 0; i < 998; ++i) fTree.push_back(TFakeItem::File("n" + std::to_string(i)));
  fSeparator = ";";
  auto p = Params();
  p.IncludeHeader = false;
  p.SQLiteTarget = "/tmp/x.db";
  p.ReplaceActiveColumns({FromViewType(V::vt_Name), FromViewType(V::vt_Size),
                          FromViewType(V::vt_LastChange), FromViewType(V::vt_PathWithoutName)});
  auto result = Run(p);

  EXPECT_EQ(result, 0);
  EXPECT_EQ(fOut, "<target opened>Processed elements: 500\r\nProcessed elements: 1000\r\n");
  ASSERT_TRUE(fTarget);
  EXPECT_EQ(fTarget->fPath, "/tmp/x.db");
  EXPECT_EQ(fTarget->fColumns, p.Columns());
  ASSERT_EQ(fTarget->fRows.size(), 1000u);
  // Each row is keyed by the raw full path. In the value text the name has its space and
  // apostrophe percent-encoded, while ";" and "." stay, even though ";" is the separator.
  EXPECT_EQ(fTarget->fRows[0].first, "/root/a b'c;d.txt");
  EXPECT_EQ(fTarget->fRows[0].second, "\"a%20b%27c;d.txt\";12;45358.5869097222;\"/root/\"");
  // A zero time is written as 0 here, where a text listing leaves the cell empty.
  EXPECT_EQ(fTarget->fRows[1].second, "\"nodate\";1;0;\"/root/\"");
}

// Times half a second apart, with 10,000,000 time units per second. Text dates drop the fraction,
// so a and b show the same second and c shows the next.
TEST_F(ListingWriterColumnsTest, DatesOfNearbyTimes) {
  const std::uint64_t half_second = 5000000, second = 10000000;
  auto tree = [&] {
    return std::vector<TFakeItem>{TFakeItem::File("a", 0, kTime),
                                  TFakeItem::File("b", 0, kTime + half_second),
                                  TFakeItem::File("c", 0, kTime + second)};
  };
  fTree = tree();
  Run(Columns({V::vt_Name, V::vt_LastChange}));
  EXPECT_EQ(fOut,
            "\"a\",2024-03-07T14:05:09\r\n\"b\",2024-03-07T14:05:09\r\n"
            "\"c\",2024-03-07T14:05:10\r\n");

  // The database keeps the milliseconds.
  fTree = tree();
  fOut.clear();
  fSeparator = ";";
  auto p = Columns({V::vt_LastChange});
  p.SQLiteTarget = "/tmp/z.db";
  Run(p);
  ASSERT_TRUE(fTarget);
  ASSERT_EQ(fTarget->fRows.size(), 3u);
  // The three database values rise in equal steps, so the half-second gaps survive.
  EXPECT_EQ(fTarget->fRows[0].second, "45358.5869097222");
  EXPECT_EQ(fTarget->fRows[1].second, "45358.5869155093");
  EXPECT_EQ(fTarget->fRows[2].second, "45358.5869212963");
}

// Only prints the property list: the entry built from TShellColumnId{} is left out, no enumerator
// is requested, and the result is empty, yet the target is still opened first.
TEST_F(ListingWriterColumnsTest, ShellColumnListOnly) {
  fShellProperties = {FromViewType(V::vt_Size), TShellColumnId{}, FromViewType(V::vt_MD5)};
  auto p = Params();
  p.PrintShellColumnList = true;
  p.SQLiteTarget = "/tmp/y.db";
  auto result = Run(p);
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(fEnumeratorRequests, 0);
  EXPECT_EQ(fOut,
            "<target opened>"
            "List of available properties\r\nCanonic name;Title\r\n"
            "Size;Size\r\nMD5;MD5 Checksum\r\n");
}

}  // namespace
}  // namespace travanel_test
