/*
 * Runs TListingWriter through the WriterFixture over fake trees and checks the text it writes. The
 * tests cover the title and header lines, which cells are quoted for each separator, which levels
 * and items get rows, and how errors are reported and turned into the result. Each test sets
 * fTree, fSeparator and the parameters, then calls Run, whose optional result is empty when no
 * walk took place. Errors thrown by single items land in fErrors while the walk goes on. Only
 * errors caught at the root level, a memory failure, or a root without an enumerator change the
 * outcome.
 */
#include "listing/listing_writer.hpp"

#include <gtest/gtest.h>

#include "listing/writer_fixture.hpp"
#include "sysutils/date_utils.hpp"
#include "sysutils/exceptions.hpp"

namespace travanel_test {
namespace {

using qor::listing::MakePredicate;
using qor::sysutils::TDateFormat;
using qor::sysutils::TQorFileTime;
using V = TViewType;

using ListingWriterTest = WriterFixture;

// The default parameters give a title naming the root without its trailing "/", then a blank line,
// a header for seven default columns, and one row per file. Zero times give empty date cells. The
// writer asks for privileges once per run.
TEST_F(ListingWriterTest, DefaultParametersPrintTitleHeaderAndRows) {
  fTree = {TFakeItem::File("a.txt", 10, kTime), TFakeItem::File("b", 0, 0)};
  auto p = Params();
  p.TimeFormat = TDateFormat::dfDateTimeLong;
  auto result = Run(p);

  const std::string date =
      qor::sysutils::FileTimeToString(TQorFileTime{kTime}, TDateFormat::dfDateTimeLong);
  // Guards against an empty date string, which would let the expected text match too easily.
  ASSERT_FALSE(date.empty());
  EXPECT_EQ(fOut,
            "File List of /root\r\n\r\n"
            "\"Name\",\"Size\",\"Last Modified\",\"Last Accessed\",\"Creation Date\","
            "\"File Extension\",\"Folder Path (encoded)\"\r\n"
            "\"a.txt\",10," +
                date + "," + date + "," + date +
                ",\".txt\",\"/root/\"\r\n"
                "\"b\",0,,,,\"\",\"/root/\"\r\n");
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(fErrors.empty());
  EXPECT_EQ(fRootSeen, "/root");
  EXPECT_EQ(fPrivilegeRequests, 1);
}

// With ";" as the separator, the ISO date and the size both stay unquoted.
TEST_F(ListingWriterTest, IsoDatesAndSemicolonSeparator) {
  fTree = {TFakeItem::File("a.txt", 10, kTime)};
  fSeparator = ";";
  auto p = Columns({V::vt_Name, V::vt_LastChange, V::vt_Size});
  Run(p);
  EXPECT_EQ(fOut, "\"a.txt\";2024-03-07T14:05:09;10\r\n");
}

// The title is written only together with the header; with the header off, the title setting has
// no effect.
TEST_F(ListingWriterTest, TitleAndHeaderSwitches) {
  struct {
    bool header, title;
    std::string expected_start;
  } cases[] = {
      {true, true, "File List of /root\r\n\r\n\"Name\"\r\n\"f\"\r\n"},
      {true, false, "\"Name\"\r\n\"f\"\r\n"},
      {false, true, "\"f\"\r\n"},
      {false, false, "\"f\"\r\n"},
  };
  for (const auto& c : cases) {
    fOut.clear();
    fTree = {TFakeItem::File("f")};
    auto p = Columns({V::vt_Name});
    p.IncludeHeader = c.header;
    p.IncludeTitle = c.title;
    Run(p);
    EXPECT_EQ(fOut, c.expected_start) << c.header << c.title;
  }
}

// With a tab separator, only cells holding a tab or a double quote are quoted, with the quotes
// doubled. Semicolons, commas and spaces stay bare, and a name without a dot has an empty
// extension.
TEST_F(ListingWriterTest, TabSeparatorQuotesOnlyCellsThatNeedIt) {
  fTree = {TFakeItem::File("plain.txt", 1), TFakeItem::File("semi;comma,blank .x", 2),
           TFakeItem::File("tab\there", 3), TFakeItem::File("say \"hi\"", 4)};
  fSeparator = "\t";
  auto p = Columns({V::vt_Name, V::vt_Size, V::vt_Extension});
  p.IncludeHeader = true;
  p.IncludeTitle = false;
  Run(p);
  EXPECT_EQ(fOut,
            "Name\tSize\tFile Extension\r\n"
            "plain.txt\t1\t.txt\r\n"
            "semi;comma,blank .x\t2\t.x\r\n"
            "\"tab\there\"\t3\t\r\n"
            "\"say \"\"hi\"\"\"\t4\t\r\n");
}

// With "," or ";" as the separator every name is quoted, even an empty one. Line breaks stay
// inside the quotes, which a tab separator also needs for "\n". Arbitrary high bytes pass through
// unchanged.
TEST_F(ListingWriterTest, NamesAreQuotedSoThatCsvReadersGetThemBack) {
  struct {
    std::string name;
    std::string separator;
    std::string expected;
  } cases[] = {
      {"a b", ",", "\"a b\",1"},
      {"", ",", "\"\",1"},
      {"x\"y", ",", "\"x\"\"y\",1"},
      {"s;c", ";", "\"s;c\";1"},
      {"c,d", ",", "\"c,d\",1"},
      {"line\r\nbreak", ",", "\"line\r\nbreak\",1"},
      {"lf\nonly", "\t", "\"lf\nonly\"\t1"},
      {"bytes\xff\xfe\x80", ",", "\"bytes\xff\xfe\x80\",1"},
  };
  for (const auto& c : cases) {
    fOut.clear();
    fTree = {TFakeItem::File(c.name, 1)};
    fSeparator = c.separator;
    Run(Columns({V::vt_Name, V::vt_Size}));
    EXPECT_EQ(fOut, c.expected + "\r\n") << c.name;
  }
}

// root: f1, d1 { f2, d2 { f3 } }
std::vector<TFakeItem> LevelTree() {
  return {
      TFakeItem::File("f1"),
      TFakeItem::Dir("d1", {TFakeItem::File("f2"), TFakeItem::Dir("d2", {TFakeItem::File("f3")})})};
}

// Levels count from 1 for the root's children. MaxLevel 0 still walks but lists nothing, while a
// negative MaxLevel skips the walk, so Run gives no result. MinLevel hides shallower rows. With
// folders included, each folder's row follows its content, and a folder at MaxLevel gets a row
// though its content is not listed.
TEST_F(ListingWriterTest, LevelWindow) {
  struct {
    const char* what;
    std::int32_t max_level, min_level;
    bool folders;
    std::vector<std::string> rows;
    bool walked;
  } cases[] = {
      {"defaults", INT32_MAX, INT32_MIN, false, {"\"f1\",1", "\"f2\",2", "\"f3\",3"}, true},
      {"max 0", 0, INT32_MIN, false, {}, true},
      {"max 1", 1, INT32_MIN, false, {"\"f1\",1"}, true},
      {"max 2", 2, INT32_MIN, false, {"\"f1\",1", "\"f2\",2"}, true},
      {"min 2", INT32_MAX, 2, false, {"\"f2\",2", "\"f3\",3"}, true},
      {"min 3", INT32_MAX, 3, false, {"\"f3\",3"}, true},
      {"max negative", -1, INT32_MIN, false, {}, false},
      {"folders after their content",
       INT32_MAX,
       INT32_MIN,
       true,
       {"\"f1\",1", "\"f2\",2", "\"f3\",3", "\"d2\",2", "\"d1\",1"},
       true},
      {"folders entered below max level", 1, INT32_MIN, true, {"\"f1\",1", "\"d1\",1"}, true},
  };
  for (const auto& c : cases) {
    fOut.clear();
    fTree = LevelTree();
    auto p = Columns({V::vt_Name, V::vt_DirLevel});
    p.MaxLevel = c.max_level;
    p.MinLevel = c.min_level;
    p.IncludeFolders = c.folders;
    auto result = Run(p);
    // Lines() is read only when something was written, so an empty output compares as no rows.
    std::vector<std::string> rows = fOut.empty() ? std::vector<std::string>{} : Lines();
    EXPECT_EQ(rows, c.rows) << c.what;
    EXPECT_EQ(result.has_value(), c.walked) << c.what;
  }
}

// A folder carrying the reparse-point bit is listed like a file, and its content is skipped.
TEST_F(ListingWriterTest, LinkedFolderGetsARowAndIsNotEntered) {
  auto link = TFakeItem::Dir("link", {TFakeItem::File("inside")});
  link.ExtraAttributes = qor::enumerators::kFileAttributeReparsePoint;
  fTree = {link, TFakeItem::File("f")};
  Run(Columns({V::vt_Name}));
  EXPECT_EQ(fOut, "\"link\"\r\n\"f\"\r\n");
}

// Any predicate that answers true hides the row. The folder hidden by the last predicate is still
// walked, so deep.txt appears.
TEST_F(ListingWriterTest, FilterPredicatesHideRowsButDoNotStopTheWalk) {
  fTree = {TFakeItem::File("keep.txt"), TFakeItem::File("drop.tmp"),
           TFakeItem::Dir("dir", {TFakeItem::File("deep.txt"), TFakeItem::File("deep.tmp")})};
  auto p = Columns({V::vt_Name});
  p.IncludeFolders = true;
  // Eight predicates that never answer true, then two that do: slots past eight count.
  for (int i = 0; i < 8; ++i)
    p.AddFilterPredicate(
        MakePredicate([](qor::enumerators::IHierarchicalEnumerator&) { return false; }));
  p.AddFilterPredicate(MakePredicate([](qor::enumerators::IHierarchicalEnumerator& e) {
    return e.GetObjectName().ends_with(".tmp");
  }));
  p.AddFilterPredicate(
      MakePredicate([](qor::enumerators::IHierarchicalEnumerator& e) { return e.IsFolder(); }));
  Run(p);
  EXPECT_EQ(fOut, "\"keep.txt\"\r\n\"deep.txt\"\r\n");
}

// An excluded folder is neither listed nor entered, while the content of the other folder is
// listed.
TEST_F(ListingWriterTest, ExcludedFolderIsNotEntered) {
  fTree = {TFakeItem::Dir("skip", {TFakeItem::File("hidden")}),
           TFakeItem::Dir("walk", {TFakeItem::File("shown")})};
  auto p = Columns({V::vt_Name});
  p.ExcludeFilterPredicate = MakePredicate(
      [](qor::enumerators::IHierarchicalEnumerator& e) { return e.GetObjectName() == "skip"; });
  Run(p);
  EXPECT_EQ(fOut, "\"shown\"\r\n");
}

// The failing item's whole row is dropped, even though its name cell was built. The error names
// the item and the folder being walked, and the listing carries on with the next sibling and after
// the subfolder.
TEST_F(ListingWriterTest, ErrorOnOneItemIsReportedAndTheWalkGoesOn) {
  auto bad = TFakeItem::File("bad", 5);
  bad.FailingColumn = V::vt_Size;  // fails after the name cell was built
  fTree = {TFakeItem::File("a.txt"),
           TFakeItem::Dir("sub", {TFakeItem::File("ok1"), bad, TFakeItem::File("ok2")}),
           TFakeItem::File("z.txt")};
  auto result = Run(Columns({V::vt_Name, V::vt_Size}));
  EXPECT_EQ(fOut, "\"a.txt\",0\r\n\"ok1\",0\r\n\"ok2\",0\r\n\"z.txt\",0\r\n");
  ASSERT_EQ(fErrors.size(), 1u);
  EXPECT_EQ(fErrors[0],
            "Caught Error EOSError: Access is denied: /root/sub/bad at path /root/sub/");
  EXPECT_EQ(result, 0);  // only the root level's errors reach the result
}

// The name failure and the open failure both occur at the root level. Neither item gets a row, and
// the content of the locked folder is never reached.
TEST_F(ListingWriterTest, ErrorsAtRootLevelGiveTheResult) {
  auto bad = TFakeItem::File("bad");
  bad.FailingColumn = V::vt_Name;
  bad.FailCode = qor::platform::kErrorIoDevice;
  auto locked = TFakeItem::Dir("locked", {TFakeItem::File("never")});
  locked.FailOnOpen = true;
  fTree = {bad, TFakeItem::File("ok"), locked, TFakeItem::File("last")};
  auto result = Run(Columns({V::vt_Name}));
  EXPECT_EQ(fOut, "\"ok\"\r\n\"last\"\r\n");
  // The second entry is the open failure, recorded with the root folder as the path being walked.
  ASSERT_EQ(fErrors.size(), 2u);
  EXPECT_EQ(fErrors[1], "Caught Error EOSError: Access is denied: /root/locked at path /root/");
  EXPECT_EQ(result, 5);  // the last error caught at the root level
}

// std::bad_alloc from opening a folder ends the root with kErrorNotEnoughMemory. PrintListing
// returns that code, RootError keeps it, and one error mentioning the root is logged.
TEST_F(ListingWriterTest, MemoryFailureEndsOnlyItsRoot) {
  auto huge = TFakeItem::Dir("huge", {TFakeItem::File("never")});
  huge.OutOfMemoryOnOpen = true;
  fTree = {TFakeItem::File("a"), huge};
  TListingWriter writer(Columns({V::vt_Name}), Services());
  EXPECT_EQ(writer.PrintListing(), qor::platform::kErrorNotEnoughMemory);
  EXPECT_EQ(writer.RootError(), qor::platform::kErrorNotEnoughMemory);
  ASSERT_EQ(fErrors.size(), 1u);
  EXPECT_NE(fErrors[0].find("/root"), std::string::npos) << fErrors[0];
  // The next root is listed as usual.
  fOut.clear();
  fTree = {TFakeItem::File("b")};
  EXPECT_EQ(Run(Columns({V::vt_Name})), 0);
  EXPECT_EQ(fOut, "\"b\"\r\n");
}

// When the fixture yields no enumerator, the factory's message, if there is one, is reported
// first. In both cases the writer then throws a critical exception with exit code 3 that names the
// root.
TEST_F(ListingWriterTest, RootWithoutEnumerator) {
  struct {
    std::optional<std::string> factory_error;
    std::vector<std::string> errors;
  } cases[] = {
      {"This path type is not supported: /root", {"This path type is not supported: /root"}},
      {std::nullopt, {}},
  };
  for (const auto& c : cases) {
    fErrors.clear();
    fEnumeratorError = c.factory_error;
    fNoEnumerator = true;
    try {
      Run(Params());
      ADD_FAILURE() << "no error";
    } catch (const qor::ECommandLineParserCriticalException& e) {
      EXPECT_EQ(e.exit_code(), 3);
      EXPECT_EQ(e.message(), "Error 3: The system cannot find the path specified: /root");
    }
    EXPECT_EQ(fErrors, c.errors);
  }
}

// PrintLevel needs an enumerator; null is rejected with EInvalidArgumentValue.
TEST_F(ListingWriterTest, PrintLevelRejectsNoEnumerator) {
  TListingWriter writer(Params(), Services());
  try {
    writer.PrintLevel(nullptr, 1);
    ADD_FAILURE() << "no error";
  } catch (const qor::EInvalidArgumentValue& e) {
    EXPECT_EQ(e.message(), "The parameter pEnumerator was invalid: \"nil\"");
  }
}

}  // namespace
}  // namespace travanel_test
