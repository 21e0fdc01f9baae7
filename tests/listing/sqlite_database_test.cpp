/*
 * Checks the static SQLite wrapper: quoting of identifiers and string literals, the SELECT and
 * CREATE INDEX text builders, connecting with and without file creation, error messages that carry
 * the failing statement, and bound parameters. Each database test works in its own TempDir folder,
 * so no test sees another's file.
 */
#include "listing/sqlite_database.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.hpp"

namespace {

using qor::listing::ESQLiteException;
using qor::listing::TQORSQLiteDatabase;
using travanel_test::TempDir;

// Each quoting style doubles only its own quote character: O'Brien becomes 'O''Brien' as text but
// stays O'Brien inside double quotes. An empty input still gets both quotes.
TEST(SQLiteDatabase, QuotesNamesAndTexts) {
  struct {
    const char* input;
    const char* identifier;
    const char* text;
  } cases[] = {
      {"Name", "\"Name\"", "'Name'"},
      {"", "\"\"", "''"},
      {"O'Brien", "\"O'Brien\"", "'O''Brien'"},
      {"a\"b", "\"a\"\"b\"", "'a\"b'"},
      {"x'); DROP TABLE t;--", "\"x'); DROP TABLE t;--\"", "'x''); DROP TABLE t;--'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TQORSQLiteDatabase::QuoteIdentifier(c.input), c.identifier) << c.input;
    EXPECT_EQ(TQORSQLiteDatabase::QuoteString(c.input), c.text) << c.input;
  }
}

// WHERE is added only when a condition is given. With the last argument true, a DROP INDEX is put
// before the CREATE. Every statement ends in "; ", so the results can be joined.
TEST(SQLiteDatabase, BuildsSelectAndIndexStatements) {
  EXPECT_EQ(TQORSQLiteDatabase::GetSimpleSelectSQL("IndexData", "FullPath"),
            "SELECT FullPath FROM IndexData");
  EXPECT_EQ(TQORSQLiteDatabase::GetSimpleSelectSQL("IndexData", "ID", "ID = 1"),
            "SELECT ID FROM IndexData WHERE ID = 1");
  EXPECT_EQ(TQORSQLiteDatabase::GetCreateIndexSQL("INDEX_1", "IndexData", "FullPath ASC", false),
            "CREATE INDEX IF NOT EXISTS INDEX_1 ON IndexData (FullPath ASC); ");
  EXPECT_EQ(TQORSQLiteDatabase::GetCreateIndexSQL("INDEX_1", "IndexData", "FullPath ASC", true),
            "DROP INDEX IF EXISTS INDEX_1; "
            "CREATE INDEX IF NOT EXISTS INDEX_1 ON IndexData (FullPath ASC); ");
}

TEST(SQLiteDatabase, CreatesTheMissingParentFolders) {
  TempDir tmp;
  std::string path = tmp / "a/b/list.db";
  // With the create argument true, the missing folders a and b are made along with the file.
  auto connection = TQORSQLiteDatabase::ConnectToDatabase(path, true, true);
  TQORSQLiteDatabase::ExecuteQuery("CREATE TABLE t (x); INSERT INTO t VALUES (1);", connection);
  // OpenQuery tells whether the query yields a row: x = 1 matches the inserted value, x = 2 does
  // not.
  EXPECT_TRUE(TQORSQLiteDatabase::OpenQuery("SELECT x FROM t WHERE x = 1", connection));
  EXPECT_FALSE(TQORSQLiteDatabase::OpenQuery("SELECT x FROM t WHERE x = 2", connection));
  TQORSQLiteDatabase::CloseConnection(connection);
  // CloseConnection resets the caller's handle, which the check relies on.
  EXPECT_FALSE(connection);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

// Without create, connecting throws with the path in the message and leaves the parent folder
// uncreated.
TEST(SQLiteDatabase, MissingFileWithoutCreateFails) {
  TempDir tmp;
  std::string path = tmp / "missing/list.db";
  try {
    TQORSQLiteDatabase::ConnectToDatabase(path, false, true);
    FAIL() << "no exception";
  } catch (const ESQLiteException& e) {
    EXPECT_NE(e.message().find(path), std::string::npos) << e.message();
  }
  EXPECT_FALSE(std::filesystem::exists(tmp / "missing"));
}

TEST(SQLiteDatabase, RejectedStatementNamesTheStatement) {
  TempDir tmp;
  auto connection = TQORSQLiteDatabase::ConnectToDatabase(tmp / "x.db", true, true);
  try {
    TQORSQLiteDatabase::ExecuteQuery("SELECT * FROM 'no''table'", connection);
    FAIL() << "no exception";
  } catch (const ESQLiteException& e) {
    // The engine's message is followed by " on sql: " and the statement as a string literal, so
    // each quote in it is doubled: 'no''table' becomes ''no''''table''.
    EXPECT_EQ(e.message(), "no such table: no'table on sql: 'SELECT * FROM ''no''''table'''");
    EXPECT_STREQ(e.class_name(), "ESQLiteException");
  }
  try {
    TQORSQLiteDatabase::Prepare("SELEKT 1", connection);
    FAIL() << "no exception";
  } catch (const ESQLiteException& e) {
    EXPECT_NE(e.message().find(" on sql: 'SELEKT 1'"), std::string::npos) << e.message();
  }
}

// Text bound to ?1 is stored as a value: the insert adds exactly one row, and the table still
// exists for the SELECTs that follow.
TEST(SQLiteDatabase, BoundValuesAreNeverSQL) {
  TempDir tmp;
  auto connection = TQORSQLiteDatabase::ConnectToDatabase(tmp / "x.db", true, true);
  TQORSQLiteDatabase::ExecuteQuery("CREATE TABLE t (x)", connection);
  auto insert = TQORSQLiteDatabase::Prepare("INSERT INTO t VALUES (?1)", connection);
  const std::string evil = "a'); DROP TABLE t; --";
  insert.BindText(1, evil);
  // Step returns false for a statement that yields no row, and Changes reports the one inserted
  // row.
  EXPECT_FALSE(insert.Step());
  EXPECT_EQ(insert.Changes(), 1);
  insert.Reset();
  auto select = TQORSQLiteDatabase::Prepare("SELECT count(*) FROM t WHERE x = ?1", connection);
  select.BindText(1, evil);
  ASSERT_TRUE(select.Step());
  EXPECT_EQ(select.ColumnInt64(0), 1);
  auto all = TQORSQLiteDatabase::Prepare("SELECT x FROM t", connection);
  ASSERT_TRUE(all.Step());
  EXPECT_EQ(all.ColumnText(0), evil);
}

}  // namespace
