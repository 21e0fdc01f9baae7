#pragma once
// Access to an SQLite database file: opening with the program's settings, running
// statements, and the owners of connections and prepared statements. Values always travel
// as bound parameters; only program-built text (table and column names quoted as
// identifiers) ever becomes SQL.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "sysutils/exceptions.hpp"

namespace qor::listing {

// A statement or connection the SQLite library rejected. The message is the library's
// text, followed by " on sql: " and the quoted statement when there is one.
QOR_EXCEPTION_CLASS(ESQLiteException, Exception);

// Owns an open connection; closing finalizes nothing, so statements must go first.
class TSQLiteConnection {
 public:
  TSQLiteConnection() = default;
  explicit TSQLiteConnection(sqlite3* pHandle) : fHandle(pHandle) {}
  TSQLiteConnection(TSQLiteConnection&& pOther) noexcept;
  TSQLiteConnection& operator=(TSQLiteConnection&& pOther) noexcept;
  TSQLiteConnection(const TSQLiteConnection&) = delete;
  TSQLiteConnection& operator=(const TSQLiteConnection&) = delete;
  ~TSQLiteConnection() { Close(); }

  sqlite3* Handle() const { return fHandle; }
  explicit operator bool() const { return fHandle != nullptr; }
  // False while an explicit transaction is open.
  bool InAutoCommit() const;
  void Close() noexcept;

 private:
  sqlite3* fHandle = nullptr;
};

// Owns a prepared statement. Bound text is not copied: it must live until the next Reset.
class TSQLiteStatement {
 public:
  TSQLiteStatement() = default;
  TSQLiteStatement(sqlite3_stmt* pHandle, sqlite3* pConnection)
      : fHandle(pHandle), fConnection(pConnection) {}
  TSQLiteStatement(TSQLiteStatement&& pOther) noexcept;
  TSQLiteStatement& operator=(TSQLiteStatement&& pOther) noexcept;
  TSQLiteStatement(const TSQLiteStatement&) = delete;
  TSQLiteStatement& operator=(const TSQLiteStatement&) = delete;
  ~TSQLiteStatement();

  explicit operator bool() const { return fHandle != nullptr; }
  // Parameters count from 1.
  void BindText(int pIndex, std::string_view pText);
  void BindInt64(int pIndex, std::int64_t pValue);
  void BindDouble(int pIndex, double pValue);
  void BindNull(int pIndex);
  // One step; true when it produced a row. Raises ESQLiteException on failure.
  bool Step();
  // Runs a statement that returns no rows: false when it broke a constraint (the statement
  // alone is undone, the transaction goes on). Raises ESQLiteException on other failures.
  bool StepUnlessConstraint();
  // Columns of the current row count from 0.
  int ColumnCount() const;
  std::int64_t ColumnInt64(int pColumn) const;
  std::string ColumnText(int pColumn) const;
  // Ready for the next run; the bindings stay.
  void Reset();
  // Rows changed by the last run of this statement's connection.
  std::int64_t Changes() const;
  std::string SQL() const;

 private:
  [[noreturn]] void Fail();
  void Check(int pResult);
  sqlite3_stmt* fHandle = nullptr;
  sqlite3* fConnection = nullptr;
};

class TQORSQLiteDatabase {
 public:
  TQORSQLiteDatabase() = delete;

  static constexpr int kBusyTimeoutMs = 10000;

  // Opens the database file. With pCreateIfNotExists the parent folder and the file are
  // created when missing; with pWaitWhenLocked a locked database is waited for up to
  // kBusyTimeoutMs per statement.
  static TSQLiteConnection ConnectToDatabase(const std::string& pPath, bool pCreateIfNotExists,
                                             bool pWaitWhenLocked);
  static void CloseConnection(TSQLiteConnection& pConnection) noexcept;
  // Runs one or more statements that return no rows.
  static void ExecuteQuery(const std::string& pSQL, const TSQLiteConnection& pConnection);
  static TSQLiteStatement Prepare(const std::string& pSQL, const TSQLiteConnection& pConnection);
  // Whether the query returns a row.
  static bool OpenQuery(const std::string& pSQL, const TSQLiteConnection& pConnection);

  // "SELECT fields FROM table", plus " WHERE condition" when one is given.
  static std::string GetSimpleSelectSQL(const std::string& pTable, const std::string& pFields,
                                        const std::string& pCondition = "");
  // "CREATE INDEX IF NOT EXISTS name ON table (columns); ", after
  // "DROP INDEX IF EXISTS name; " when recreating.
  static std::string GetCreateIndexSQL(const std::string& pName, const std::string& pTable,
                                       const std::string& pColumns, bool pRecreateIfExists);

  // A name as an SQL identifier: in double quotes, inner double quotes doubled.
  static std::string QuoteIdentifier(std::string_view pName);
  // A text as an SQL string literal: in single quotes, inner single quotes doubled.
  static std::string QuoteString(std::string_view pText);
  // The library's message for a failed statement: "text on sql: 'statement'".
  static std::string ErrorText(sqlite3* pConnection, std::string_view pSQL);
};

}  // namespace qor::listing
