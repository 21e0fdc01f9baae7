/*
 * Tests TSQLDump, which writes listing rows into the IndexData table of an SQLite file. Each row
 * is a key, stored in FullPath, plus one separator-joined text with one cell per column. The dump
 * splits the row, stores each cell under its column's SQL type, inserts new keys, updates known
 * ones and commits in batches. Results are read through QueryDatabase on a separate connection, so
 * a check sees only committed rows. Query, Count and Columns are thin wrappers for those reads and
 * for building column lists.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "columns/shell_columns.hpp"
#include "listing/sql_dump.hpp"
#include "listing/sqlite_query.hpp"
#include "support/test_support.hpp"

namespace {

using qor::EInvalidArgumentValue;
using qor::listing::ESQLiteException;
using qor::listing::TQORSQLiteDatabase;
using qor::listing::TSQLDump;
using qor::metadata::FromViewType;
using qor::metadata::TMetaDataArray;
using qor::metadata::TViewType;
using travanel_test::TempDir;

using Rows = std::vector<std::string>;

Rows Query(const std::string& pPath, const std::string& pSQL) {
  return travanel_test::QueryDatabase(pPath, pSQL);
}

// The row count comes back as text, because QueryDatabase returns every cell as text.
std::string Count(const std::string& pPath) {
  return Query(pPath, "SELECT count(*) FROM IndexData").at(0);
}

TMetaDataArray Columns(std::initializer_list<TViewType> pKinds) {
  TMetaDataArray columns;
  for (auto kind : pKinds) columns.push_back(FromViewType(kind));
  return columns;
}

// Three columns, so rows for these tests need exactly three cells.
const TMetaDataArray kColumns =
    Columns({TViewType::vt_Name, TViewType::vt_Size, TViewType::vt_LastChange});

// A quoted cell may contain the separator, and a doubled quote inside it becomes one quote. Blanks
// around cells are dropped (" \"x\" ; 1 " gives x and 1). "\"\";;" gives three empty cells, and an
// empty row gives one. With a tab as separator, ';' is plain text.
TEST(SQLDump, SplitsRowsIntoCells) {
  struct {
    const char* row;
    char separator;
    Rows cells;
  } cases[] = {
      {"\"a\";12;45352.5", ';', {"a", "12", "45352.5"}},
      {"\"a;b\";\"c\"", ';', {"a;b", "c"}},
      {"\"\";;", ';', {"", "", ""}},
      {"", ';', {""}},
      {" \"x\" ; 1 ", ';', {"x", "1"}},
      {"\"say \"\"hi\"\"\";1", ';', {"say \"hi\"", "1"}},
      {"\"a,b\",2", ',', {"a,b", "2"}},
      {"a;b\t2", '\t', {"a;b", "2"}},
  };
  for (const auto& c : cases) {
    Rows cells;
    TSQLDump::SplitRow(c.row, c.separator, cells);
    EXPECT_EQ(cells, c.cells) << c.row;
  }
}

// Sizes map to INTEGER and dates to REAL. Every other column, including counts such as DirLevel
// and Files and the shell Author property, maps to TEXT.
TEST(SQLDump, ColumnTypes) {
  struct {
    TViewType kind;
    const char* type;
  } cases[] = {
      {TViewType::vt_Size, "INTEGER"},
      {TViewType::vt_Allocated, "INTEGER"},
      {TViewType::vt_Wasted, "INTEGER"},
      {TViewType::vt_CDSize, "INTEGER"},
      {TViewType::vt_AverageFileSize, "INTEGER"},
      {TViewType::vt_ADS, "INTEGER"},
      {TViewType::vt_SizeChange, "INTEGER"},
      {TViewType::vt_SizeChangeLastWeek, "INTEGER"},
      {TViewType::vt_SizeChangeLastMonth, "INTEGER"},
      {TViewType::vt_LastChange, "REAL"},
      {TViewType::vt_LastAccess, "REAL"},
      {TViewType::vt_CreationDate, "REAL"},
      {TViewType::vt_CurrentDate, "REAL"},
      {TViewType::vt_OfficeLastSaveDate, "REAL"},
      {TViewType::vt_Name, "TEXT"},
      {TViewType::vt_DirLevel, "TEXT"},
      {TViewType::vt_Files, "TEXT"},
      {TViewType::vt_PathLength, "TEXT"},
      {TViewType::vt_SizeChangePercent, "TEXT"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(TSQLDump::ColumnSQLType(FromViewType(c.kind)), c.type) << static_cast<int>(c.kind);
  EXPECT_STREQ(TSQLDump::ColumnSQLType(qor::metadata::TShellColumns::Author()), "TEXT");
}

// The braces destroy the dump at once. A new file gets ID as integer primary key, FullPath as
// non-null TEXT, one typed column per listed column, and INDEX_1 on FullPath.
TEST(SQLDump, NewFileGetsTableAndIndex) {
  TempDir tmp;
  std::string path = tmp / "new/list.db";
  { TSQLDump dump(path, kColumns); }
  EXPECT_EQ(Query(path, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('IndexData')"),
            (Rows{"ID|INTEGER|1|1", "FullPath|TEXT|1|0", "Name|TEXT|0|0", "Size|INTEGER|0|0",
                  "LastChange|REAL|0|0"}));
  EXPECT_EQ(Query(path, "SELECT name FROM pragma_index_info('INDEX_1')"), Rows{"FullPath"});
  // UNIQUE constraints and the AUTOINCREMENT sequence table.
  EXPECT_EQ(Query(path, "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'"),
            Rows{"1"});
  EXPECT_EQ(Count(path), "0");
}

// First run: a gets ID 1 and c gets ID 2, and the repeated c updates Size from 19 to 20 in place.
// Second run updates a and c, and only the new d gets an ID, which is 3.
TEST(SQLDump, InsertsThenUpdatesByKey) {
  TempDir tmp;
  std::string path = tmp / "list.db";
  {
    TSQLDump dump(path, kColumns);
    dump.AddRow("/r/a b.txt", "\"a%20b.txt\";10;45352.5");
    dump.AddRow("/r/c.txt", "\"c.txt\";19;0");
    // A key met twice in the run that made the file (two roots overlapping): no ID is used up.
    dump.AddRow("/r/c.txt", "\"c.txt\";20;0");
  }
  EXPECT_EQ(Query(path, "SELECT ID, Size FROM IndexData ORDER BY ID"), (Rows{"1|10", "2|20"}));
  {
    TSQLDump dump(path, kColumns);
    dump.AddRow("/r/c.txt", "\"c.txt\";21;45353");
    dump.AddRow("/r/d.txt", "\"d.txt\";30;1.25");
    dump.AddRow("/r/a b.txt", "\"a%20b.txt\";11;45352.75");
  }
  // LastChange prints 45353.0 because the cell went into a REAL column.
  EXPECT_EQ(Query(path, "SELECT ID, FullPath, Name, Size, LastChange FROM IndexData ORDER BY ID"),
            (Rows{"1|/r/a b.txt|a%20b.txt|11|45352.75", "2|/r/c.txt|c.txt|21|45353.0",
                  "3|/r/d.txt|d.txt|30|1.25"}));
}

// Keys holding quotes, the separator, SQL text or raw bytes at the end are stored unchanged. The
// quoted Name cell keeps its ';'.
TEST(SQLDump, KeysAndCellsAreDataNotSQL) {
  TempDir tmp;
  std::string path = tmp / "list.db";
  const std::string keys[] = {"/r/it's", "/r/a;b", "/r/x'); DROP TABLE IndexData;--", "/r/q\"uote",
                              std::string("/r/bad\xff\xfe")};
  {
    TSQLDump dump(path, kColumns);
    for (const auto& key : keys) dump.AddRow(key, "\"it%27s;x\";1;2");
  }
  Rows expected;
  for (const auto& key : keys) expected.push_back(key + "|it%27s;x");
  EXPECT_EQ(Query(path, "SELECT FullPath, Name FROM IndexData ORDER BY ID"), expected);
}

// An empty Name stays empty text, and empty numeric cells become NULL. INTEGER takes the int64
// minimum. Cells that are not numbers ("12x", "soon") are kept as text in the numeric columns.
TEST(SQLDump, CellsStoredByColumnType) {
  TempDir tmp;
  std::string path = tmp / "list.db";
  {
    TSQLDump dump(path, kColumns);
    dump.AddRow("/r/1", "\"\";;");
    dump.AddRow("/r/2", "\"007\";-9223372036854775808;45352.5");
    dump.AddRow("/r/3", "\"n\";12x;soon");
  }
  EXPECT_EQ(Query(path,
                  "SELECT typeof(Name) || ':' || Name, typeof(Size) || ':' || ifnull(Size, ''), "
                  "typeof(LastChange) || ':' || ifnull(LastChange, '') FROM IndexData ORDER BY ID"),
            (Rows{"text:|null:|null:", "text:007|integer:-9223372036854775808|real:45352.5",
                  "text:n|text:12x|text:soon"}));
}

// Interval 0 commits at each 500th row: after row 499 another reader sees 0, after 500 it sees
// 500, after 999 still 500, after 1000 it sees 1000, and after 1001 still 1000. With a one-hour
// interval nothing is committed during the run.
TEST(SQLDump, CommitsOnMultiplesOfFiveHundredRowsOnceTheIntervalIsOverAndAtTheEnd) {
  using std::chrono::milliseconds;
  struct Case {
    milliseconds interval;
    std::vector<std::pair<int, int>> committed;  // after row i, another connection sees n rows
  };
  const Case cases[] = {
      {milliseconds(0), {{499, 0}, {500, 500}, {999, 500}, {1000, 1000}, {1001, 1000}}},
      {milliseconds(3600 * 1000), {{500, 0}, {1000, 0}, {1001, 0}}},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    std::string path = tmp / "list.db";
    {
      TSQLDump dump(path, kColumns, ';', c.interval);
      for (int i = 1; i <= 1001; ++i) {
        dump.AddRow("/r/" + std::to_string(i), "\"n\";1;2");
        for (auto [row, count] : c.committed)
          if (row == i) {
            EXPECT_EQ(Count(path), std::to_string(count)) << i;
          }
      }
    }
    // Destroying the dump commits the rest, so all 1001 rows are visible.
    EXPECT_EQ(Count(path), "1001");
  }
}

// The end of a root commits only once the interval is over: many small roots share one
// transaction. The end of the run commits.
TEST(SQLDump, FinishCommitsOnceTheIntervalIsOverCloseAlways) {
  TempDir tmp;
  std::string path = tmp / "list.db";
  TSQLDump waiting(path, kColumns, ';', std::chrono::hours(1));
  waiting.AddRow("/r/1", "\"n\";1;2");
  // Finish within the hour leaves the row uncommitted.
  waiting.Finish();
  EXPECT_EQ(Count(path), "0");
  // Close commits no matter how much of the interval is left.
  waiting.Close();
  EXPECT_EQ(Count(path), "1");
  // A second dump on the same file adds to the rows already there.
  TSQLDump due(path, kColumns, ';', std::chrono::milliseconds(0));
  due.AddRow("/r/2", "\"n\";1;2");
  due.Finish();
  EXPECT_EQ(Count(path), "2");
  due.Close();
  // A row added after Close is still written, and the second Close commits it.
  due.AddRow("/r/3", "\"n\";1;2");
  due.Close();
  EXPECT_EQ(Count(path), "3");
}

// The dump converts cells by its own column types, not the table's: LastChange arrives as 2.0 in a
// TEXT column. Extra keeps its default, and no INDEX_1 is added to an existing file.
TEST(SQLDump, ExistingFileIsUsedAsItIs) {
  TempDir tmp;
  std::string path = tmp / "list.db";
  {
    auto connection = TQORSQLiteDatabase::ConnectToDatabase(path, true, true);
    TQORSQLiteDatabase::ExecuteQuery(
        "CREATE TABLE IndexData (ID INTEGER PRIMARY KEY, FullPath TEXT, Name TEXT, Size TEXT, "
        "LastChange TEXT, Extra TEXT DEFAULT 'kept');",
        connection);
  }
  {
    // No UNIQUE constraint there: the key is still stored once.
    TSQLDump dump(path, kColumns);
    dump.AddRow("/r/a", "\"a\";0;0");
    // Without a UNIQUE constraint, the second row for /r/a still updates the first instead of
    // adding a row.
    dump.AddRow("/r/a", "\"a\";1;2");
  }
  EXPECT_EQ(Query(path, "SELECT FullPath, Name, Size, LastChange, Extra FROM IndexData"),
            Rows{"/r/a|a|1|2.0|kept"});
  EXPECT_EQ(Query(path, "SELECT count(*) FROM sqlite_master WHERE name = 'INDEX_1'"), Rows{"0"});
}

// Opening does not check the table. The first AddRow fails, and its message begins with UPDATE, so
// AddRow tries the update before any insert.
TEST(SQLDump, ExistingFileWithoutTheTableFailsAtTheFirstRow) {
  TempDir tmp;
  std::string path = tmp / "list.db";
  {
    auto connection = TQORSQLiteDatabase::ConnectToDatabase(path, true, true);
    TQORSQLiteDatabase::ExecuteQuery("CREATE TABLE Other (x);", connection);
  }
  TSQLDump dump(path, kColumns);
  try {
    dump.AddRow("/r/a", "\"a\";1;2");
    FAIL() << "no exception";
  } catch (const ESQLiteException& e) {
    EXPECT_EQ(e.message().rfind("no such table: IndexData on sql: 'UPDATE IndexData SET ", 0), 0u)
        << e.message();
  }
}

TEST(SQLDump, RowsBeforeAFailingStatementStay) {
  TempDir tmp;
  std::string path = tmp / "list.db";
  { TSQLDump dump(path, kColumns); }
  {
    auto connection = TQORSQLiteDatabase::ConnectToDatabase(path, false, true);
    // The trigger aborts any insert whose Name is 'bad', and its RAISE text becomes the start of
    // the error message.
    TQORSQLiteDatabase::ExecuteQuery(
        "CREATE TRIGGER refuse BEFORE INSERT ON IndexData WHEN NEW.Name = 'bad' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
        connection);
  }
  {
    TSQLDump dump(path, kColumns);
    for (int i = 1; i <= 600; ++i) dump.AddRow("/r/" + std::to_string(i), "\"n\";1;2");
    try {
      dump.AddRow("/r/bad", "\"bad\";1;2");
      FAIL() << "no exception";
    } catch (const ESQLiteException& e) {
      EXPECT_EQ(e.message().rfind("refused on sql: 'INSERT INTO IndexData ", 0), 0u) << e.message();
    }
  }
  // The failed statement does not undo the 600 earlier rows; they stay after the exception and the
  // dump's destruction.
  EXPECT_EQ(Count(path), "600");
}

TEST(SQLDump, RowWithWrongCellCountIsRefused) {
  TempDir tmp;
  TSQLDump dump(tmp / "list.db", kColumns);
  // With three columns, both two and four cells are refused.
  EXPECT_THROW(dump.AddRow("/r/a", "\"a\";1"), EInvalidArgumentValue);
  EXPECT_THROW(dump.AddRow("/r/a", "\"a\";1;2;3"), EInvalidArgumentValue);
}

// With no columns the row text is empty and only keys are kept. The second /r/a is an update, so
// /r/b gets ID 2.
TEST(SQLDump, ListingWithoutColumnsStoresKeys) {
  TempDir tmp;
  std::string path = tmp / "list.db";
  {
    TSQLDump dump(path, {});
    dump.AddRow("/r/a", "");
    dump.AddRow("/r/a", "");
    dump.AddRow("/r/b", "");
  }
  EXPECT_EQ(Query(path, "SELECT ID, FullPath FROM IndexData ORDER BY ID"),
            (Rows{"1|/r/a", "2|/r/b"}));
}

// System.Author contains a dot, so the dump must quote the column name as an identifier for it to
// work.
TEST(SQLDump, ColumnNamesAreQuotedIdentifiers) {
  TempDir tmp;
  std::string path = tmp / "list.db";
  TMetaDataArray columns{qor::metadata::TShellColumns::Author(), FromViewType(TViewType::vt_Size)};
  {
    TSQLDump dump(path, columns);
    dump.AddRow("/r/a", "\"Ann\";5");
  }
  EXPECT_EQ(Query(path, "SELECT \"System.Author\", Size FROM IndexData"), Rows{"Ann|5"});
}

}  // namespace
