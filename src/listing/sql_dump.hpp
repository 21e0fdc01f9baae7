#pragma once
// Stores the rows of a listing in the table IndexData of an SQLite database file, one table
// row per item keyed by its full path: a new key adds a row, a known key updates its row in
// place (its ID stays). A new file gets the table and its index; an existing file is used as
// it is.
//
// Rows are grouped into transactions: committing each row on its own costs a journal sync
// per row, and every commit rewrites the index pages it touched. A group ends on a multiple
// of kRowsPerTransaction rows once it has been open for kCommitInterval, so a crash loses at
// most about that much work. The journal stays the default rollback journal so that the file
// is readable by any SQLite. Releasing the object commits the last group.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "columns/shell_column_id.hpp"
#include "listing/row_target.hpp"
#include "listing/sqlite_database.hpp"

namespace qor::listing {

class TSQLDump : public IRowTarget {
 public:
  static constexpr std::int32_t kRowsPerTransaction = 500;
  static constexpr std::chrono::milliseconds kCommitInterval{1000};
  static constexpr const char* kTableName = "IndexData";

  // Opens or creates the database at pPath (parent folder included). pColumns are the
  // listing's columns in row order; pSeparator is the list separator the rows are joined by;
  // pCommitInterval how long a group of rows at least stays open.
  TSQLDump(const std::string& pPath, const metadata::TMetaDataArray& pColumns,
           char pSeparator = ';', std::chrono::milliseconds pCommitInterval = kCommitInterval);
  // Commits what Close has not; a failure there is reported, never raised.
  ~TSQLDump() override;
  TSQLDump(const TSQLDump&) = delete;
  TSQLDump& operator=(const TSQLDump&) = delete;

  // pKey: the item's full path (plain text); pRow: its percent-encoded cells joined by the
  // separator, text cells possibly in double quotes. Raises ESQLiteException when a
  // statement fails; the rows committed before stay.
  void AddRow(const std::string& pKey, const std::string& pRow) override;
  // The end of a root: commits when the transaction has been open for the commit interval.
  void Finish() override;
  // Commits the rows stored so far. Raises ESQLiteException when the commit fails.
  void Close() override;

  // The name of a column in the table: its canonical name; a fixed-text column, which has
  // none, is "FixColumn" and its number among the fixed-text columns ("FixColumn1").
  static std::string ColumnName(const metadata::TShellColumnId& pColumn);
  // The SQL type of a column: "INTEGER", "REAL" or "TEXT".
  static const char* ColumnSQLType(const metadata::TShellColumnId& pColumn);
  // The cells of a row: split at pSeparator outside double quotes, the quotes removed (a
  // doubled quote inside them stands for one), characters up to blank trimmed at both ends.
  static void SplitRow(std::string_view pRow, char pSeparator, std::vector<std::string>& pCells);

 private:
  enum class TColumnKind : std::uint8_t { ckInteger, ckReal, ckText };

  void CreateTable();
  void PrepareStatements();
  void BindCells(TSQLiteStatement& pStatement);
  // Binds the key (?1) and the cells.
  void Bind(TSQLiteStatement& pStatement, const std::string& pKey);
  void Commit();

  TSQLiteConnection fConnection;  // declared first: outlives the statements
  metadata::TMetaDataArray fColumns;
  std::vector<TColumnKind> fKinds;
  std::vector<std::string> fNames;  // quoted canonical names
  std::string fColumnsString;       // "FullPath" and the names, comma-separated
  char fSeparator;
  std::chrono::milliseconds fCommitInterval;
  TSQLiteStatement fBegin;
  TSQLiteStatement fCommit;
  TSQLiteStatement fUpdate;
  TSQLiteStatement fInsert;
  std::int32_t fRowsInTransaction = 0;
  std::chrono::steady_clock::time_point fTransactionStart;
  bool fCommitFailed = false;
  bool fCreated = false;            // the table was made by this object
  std::vector<std::string> fCells;  // reused for every row
};

}  // namespace qor::listing
