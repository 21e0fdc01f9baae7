/*
 * Checks the listing parameters object: its defaults, what Initialize resets, how SetActiveColumns
 * and ReplaceActiveColumns store columns, which fields equality compares, and how ColumnIdFromName
 * maps command-line column names to ids. ColumnIdFromName takes the parameters because a FIXCOLUMN
 * name gets a new fix-column id, counted in FixColumnPID, and its text is stored in the FixColumn
 * map. Every test and case builds fresh parameters, so no state carries from one case to the next.
 */
#include "listing/print_travanel_parameters.hpp"

#include <gtest/gtest.h>

#include "columns/shell_columns.hpp"
#include "listing/fake_enumerator.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::listing {
namespace {

using metadata::FromViewType;
using metadata::TShellColumns;
using metadata::TViewType;

// Shorthand that keeps the case tables readable: each built-in column here is the id FromViewType
// gives for a view kind.
TShellColumnId V(TViewType pKind) { return FromViewType(pKind); }

TEST(PrintTravanelParametersTest, DefaultsAndColumnOrder) {
  TPrintTravanelParameters p;
  EXPECT_TRUE(p.IncludeHeader);
  EXPECT_TRUE(p.IncludeTitle);
  EXPECT_EQ(p.TimeFormat, sysutils::TDateFormat::dfDateTimeLong);
  // With the level limits at the int32 extremes there is no depth limit by default.
  EXPECT_EQ(p.MaxLevel, 2147483647);
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int, so negating it
  // would not give the int32 minimum.
  EXPECT_EQ(p.MinLevel, -2147483647 - 1);
  EXPECT_FALSE(p.IncludeFolders);
  // The default flags hold heoUseBackupPrivilege and nothing else.
  EXPECT_EQ(p.EnumeratorOptions.Flags,
            enumerators::THierarchicalEnumeratorFlags(enumerators::heoUseBackupPrivilege));
  EXPECT_EQ(p.EnumeratorOptions.RootEnumerator, nullptr);
  EXPECT_EQ(p.PredicateCount(), 0);
  // An exclude predicate is present even though no filter predicate is; ASSERT stops the test here
  // if it is empty.
  ASSERT_TRUE(p.ExcludeFilterPredicate);
  EXPECT_FALSE(p.PrintShellColumnList);
  EXPECT_TRUE(p.SQLiteTarget.empty());
  // ASSERT before the next line dereferences FixColumn.
  ASSERT_TRUE(p.FixColumn);
  EXPECT_TRUE(p.FixColumn->empty());
  EXPECT_EQ(p.FixColumnPID, 0);
  // Default layout: seven columns in this exact order.
  TMetaDataArray expected = {V(TViewType::vt_Name),           V(TViewType::vt_Size),
                             V(TViewType::vt_LastChange),     V(TViewType::vt_LastAccess),
                             V(TViewType::vt_CreationDate),   V(TViewType::vt_Extension),
                             V(TViewType::vt_PathWithoutName)};
  EXPECT_EQ(p.Columns(), expected);
}

// Every field is moved away from its default, so each must be reset by Initialize, and only
// RootPath may survive.
TEST(PrintTravanelParametersTest, InitializeKeepsRootPathAndResetsTheRest) {
  TPrintTravanelParameters p;
  p.RootPath = "/data";
  p.IncludeHeader = p.IncludeTitle = false;
  p.TimeFormat = sysutils::TDateFormat::dfDateTimeISO;
  p.MaxLevel = 3;
  p.MinLevel = 2;
  p.IncludeFolders = true;
  p.PrintShellColumnList = true;
  p.SQLiteTarget = "/tmp/x.db";
  p.EnumeratorOptions.Flags.include(enumerators::heoLegacy);
  p.AddFilterPredicate(MakePredicate([](IHierarchicalEnumerator&) { return true; }));
  p.SetActiveColumns({V(TViewType::vt_MD5)});
  // Called for its side effect: it takes fix-column id 1 and writes into FixColumn, so the reset
  // of both can be checked.
  ColumnIdFromName("FIXCOLUMN x", p);
  // Kept so the check at the end can tell that Initialize installs a different FixColumn object,
  // not just an emptied one.
  auto old_fix = p.FixColumn;

  p.Initialize();
  EXPECT_EQ(p.RootPath, "/data");
  // A fresh object gives the reference defaults, so this test need not repeat the literal values
  // checked above.
  TPrintTravanelParameters fresh;
  fresh.RootPath = "/data";
  EXPECT_EQ(p.Columns(), fresh.Columns());
  EXPECT_TRUE(p.IncludeHeader && p.IncludeTitle && !p.IncludeFolders && !p.PrintShellColumnList);
  EXPECT_EQ(p.TimeFormat, fresh.TimeFormat);
  EXPECT_EQ(p.MaxLevel, fresh.MaxLevel);
  EXPECT_EQ(p.MinLevel, fresh.MinLevel);
  EXPECT_EQ(p.EnumeratorOptions.Flags, fresh.EnumeratorOptions.Flags);
  EXPECT_EQ(p.PredicateCount(), 0);
  EXPECT_TRUE(p.SQLiteTarget.empty());
  EXPECT_NE(p.FixColumn, old_fix);
  EXPECT_TRUE(p.FixColumn->empty());
  EXPECT_EQ(p.FixColumnPID, 0);
}

// Built-in kinds come out in a fixed order whatever order they are given in (Size, Name gives
// Name, Size). Shell-property columns follow in order of first appearance (comment, author stays
// comment, author). Each column is kept once: in the fifth case five entries become MD5, SHA256,
// comment, author. An empty list stays empty.
TEST(PrintTravanelParametersTest, SetActiveColumnsPutsOwnKindsFirstAndDropsDuplicates) {
  const auto author = TShellColumns::Author();
  const auto comment = TShellColumns::Comment();
  struct {
    TMetaDataArray given;
    TMetaDataArray stored;
  } cases[] = {
      {{V(TViewType::vt_Size), V(TViewType::vt_Name)},
       {V(TViewType::vt_Name), V(TViewType::vt_Size)}},
      {{author, V(TViewType::vt_Name)}, {V(TViewType::vt_Name), author}},
      {{V(TViewType::vt_Name), V(TViewType::vt_Name)}, {V(TViewType::vt_Name)}},
      {{author, V(TViewType::vt_Size), author, V(TViewType::vt_Size)},
       {V(TViewType::vt_Size), author}},
      {{comment, author, comment, V(TViewType::vt_SHA256), V(TViewType::vt_MD5)},
       {V(TViewType::vt_MD5), V(TViewType::vt_SHA256), comment, author}},
      {{}, {}},
  };
  // A new object per case, so the default columns never mix into a result.
  for (const auto& c : cases) {
    TPrintTravanelParameters p;
    p.SetActiveColumns(c.given);
    EXPECT_EQ(p.Columns(), c.stored);
  }
}

// Unlike SetActiveColumns, the list is stored exactly as given: Size, Name, Size stays three
// entries in that order.
TEST(PrintTravanelParametersTest, ReplaceActiveColumnsKeepsOrderAndDuplicates) {
  TPrintTravanelParameters p;
  TMetaDataArray given = {V(TViewType::vt_Size), V(TViewType::vt_Name), V(TViewType::vt_Size)};
  p.ReplaceActiveColumns(given);
  EXPECT_EQ(p.Columns(), given);
}

// All twelve adds must be counted, so growing past eight entries must neither drop nor overwrite a
// predicate.
TEST(PrintTravanelParametersTest, FilterPredicatesGrowBeyondEight) {
  TPrintTravanelParameters p;
  for (int i = 0; i < 12; ++i)
    p.AddFilterPredicate(MakePredicate([](IHierarchicalEnumerator&) { return false; }));
  EXPECT_EQ(p.PredicateCount(), 12);
}

// The cases marked true change fields that equality ignores (database target, fix-column texts and
// id, root enumerator). Columns compare by array object, not content, and filter predicates by
// count only.
TEST(PrintTravanelParametersTest, Equality) {
  // A factory, so each call yields a distinct predicate object.
  auto pred = [] { return MakePredicate([](IHierarchicalEnumerator&) { return false; }); };
  struct {
    const char* what;
    // A plain function pointer suffices because every case lambda captures nothing.
    void (*change)(TPrintTravanelParameters&);
    bool equal;
  } cases[] = {
      {"nothing", [](TPrintTravanelParameters&) {}, true},
      {"database target", [](TPrintTravanelParameters& p) { p.SQLiteTarget = "x.db"; }, true},
      {"fix texts", [](TPrintTravanelParameters& p) { (*p.FixColumn)[7] = "t"; }, true},
      {"fix pid", [](TPrintTravanelParameters& p) { p.FixColumnPID = 9; }, true},
      {"root enumerator",
       [](TPrintTravanelParameters& p) {
         p.EnumeratorOptions.RootEnumerator = travanel_test::TFakeEnumerator::ForTree("/r", {});
       },
       true},
      {"root path", [](TPrintTravanelParameters& p) { p.RootPath = "/other"; }, false},
      {"header", [](TPrintTravanelParameters& p) { p.IncludeHeader = false; }, false},
      {"title", [](TPrintTravanelParameters& p) { p.IncludeTitle = false; }, false},
      {"time format",
       [](TPrintTravanelParameters& p) { p.TimeFormat = sysutils::TDateFormat::dfDate; }, false},
      {"same columns, other array",
       [](TPrintTravanelParameters& p) { p.SetActiveColumns(p.Columns()); }, false},
      {"flags",
       [](TPrintTravanelParameters& p) {
         p.EnumeratorOptions.Flags.include(enumerators::heoLegacy);
       },
       false},
      {"max level", [](TPrintTravanelParameters& p) { p.MaxLevel = 4; }, false},
      {"min level", [](TPrintTravanelParameters& p) { p.MinLevel = 1; }, false},
      {"folders", [](TPrintTravanelParameters& p) { p.IncludeFolders = true; }, false},
      {"exclude predicate",
       [](TPrintTravanelParameters& p) {
         p.ExcludeFilterPredicate = MakePredicate([](IHierarchicalEnumerator&) { return false; });
       },
       false},
      {"predicate count",
       [](TPrintTravanelParameters& p) {
         p.AddFilterPredicate(MakePredicate([](IHierarchicalEnumerator&) { return true; }));
       },
       false},
      {"catalogue", [](TPrintTravanelParameters& p) { p.PrintShellColumnList = true; }, false},
  };
  // base holds one predicate, so the "predicate count" case compares two against one.
  TPrintTravanelParameters base;
  base.RootPath = "/root";
  base.AddFilterPredicate(pred());
  for (const auto& c : cases) {
    // Each case starts from a copy of base, which compares equal to base until the change is made.
    TPrintTravanelParameters copy = base;
    c.change(copy);
    EXPECT_EQ(copy == base, c.equal) << c.what;
  }
  // Same count, other predicate objects: equal.
  TPrintTravanelParameters other_predicates = base;
  // The predicate object is replaced but the count stays one, and the two still compare equal.
  other_predicates.FilterPredicates = {pred()};
  EXPECT_TRUE(other_predicates == base);
  TPrintTravanelParameters a, b;
  EXPECT_FALSE(a == b);  // each holds its own column array
  // Sharing one column array is what makes two default objects equal.
  b.ActiveColumns = a.ActiveColumns;
  EXPECT_TRUE(a == b);
}

// Names match case-insensitively and through aliases and plurals ("au", "AUTHORS", "V",
// "versions", "DL"). FULLPATH maps to vt_DisplayPath.
TEST(PrintTravanelParametersTest, ColumnIdFromName) {
  struct {
    const char* name;
    TShellColumnId expected;
  } cases[] = {
      {"AUTHORS", V(TViewType::vt_OfficeAuthor)},
      {"au", V(TViewType::vt_OfficeAuthor)},
      {"LastSaveDate", V(TViewType::vt_OfficeLastSaveDate)},
      {"OWNERS", V(TViewType::vt_Owner)},
      {"versions", V(TViewType::vt_Version)},
      {"V", V(TViewType::vt_Version)},
      {"DL", V(TViewType::vt_DirLevel)},
      {"DIRLEVEL", V(TViewType::vt_DirLevel)},
      {"NAME", V(TViewType::vt_Name)},
      {"size", V(TViewType::vt_Size)},
      {"ALLOCATED", V(TViewType::vt_Allocated)},
      {"LASTCHANGE", V(TViewType::vt_LastChange)},
      {"FULLPATH", V(TViewType::vt_DisplayPath)},
      {"PATHWITHOUTNAME", V(TViewType::vt_PathWithoutName)},
      {"MD5", V(TViewType::vt_MD5)},
      {"SHA256", V(TViewType::vt_SHA256)},
      {"FRN", V(TViewType::vt_FRN)},
      {"PATHLENGTH", V(TViewType::vt_PathLength)},
      {"ATTRIBUTES", V(TViewType::vt_Attributes)},
      {"VERSION", V(TViewType::vt_Version)},
  };
  for (const auto& c : cases) {
    TPrintTravanelParameters p;
    EXPECT_EQ(ColumnIdFromName(c.name, p), c.expected) << c.name;
    // Built-in names must not take a fix-column id.
    EXPECT_EQ(p.FixColumnPID, 0) << c.name;
  }
}

// Empty names and names with a leading blank (" Size") are unknown too, since no trimming is done.
TEST(PrintTravanelParametersTest, UnknownColumns) {
  for (const char* name :
       {"PERCENT", "Wasted", "OwnerSID", "PathDelimiter", "Cost", "Nonsense", " Size", ""}) {
    TPrintTravanelParameters p;
    // Handlers are tried in order, so a critical exception counts as a failure here before the
    // general handler could accept it.
    try {
      ColumnIdFromName(name, p);
      ADD_FAILURE() << "no error for [" << name << "]";
    } catch (const ECommandLineParserCriticalException&) {
      ADD_FAILURE() << "critical error for " << name;
    } catch (const ECommandLineParserException& e) {
      // For example "Cost" must give exactly "Unknown Column: Cost.".
      EXPECT_EQ(e.message(), std::string("Unknown Column: ") + name + ".");
    }
  }
}

// Each FIXCOLUMN call takes the next id starting at 1, even when its text repeats an earlier one
// (call four reuses the text of call two and still gets id 4). The stored text is everything after
// the keyword, including the leading blank. A bare keyword stores an empty text, and the keyword
// matches in any case.
TEST(PrintTravanelParametersTest, FixColumns) {
  TPrintTravanelParameters p;
  auto first = ColumnIdFromName("FixColumn Content 1", p);
  auto second = ColumnIdFromName("FIXCOLUMN Content 2", p);
  auto empty = ColumnIdFromName("FIXCOLUMN", p);
  auto again = ColumnIdFromName("fixcolumn Content 2", p);
  EXPECT_EQ(first, metadata::FixColumnId(1));
  EXPECT_EQ(second, metadata::FixColumnId(2));
  EXPECT_EQ(empty, metadata::FixColumnId(3));
  EXPECT_EQ(again, metadata::FixColumnId(4));
  // FixColumnPID holds the last id handed out.
  EXPECT_EQ(p.FixColumnPID, 4);
  EXPECT_EQ(p.FixColumn->at(1), " Content 1");
  EXPECT_EQ(p.FixColumn->at(2), " Content 2");
  EXPECT_EQ(p.FixColumn->at(3), "");
  EXPECT_EQ(p.FixColumn->at(4), " Content 2");
}

}  // namespace
}  // namespace qor::listing
