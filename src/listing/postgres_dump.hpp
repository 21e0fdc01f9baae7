#pragma once
// Stores the rows of a listing in a table of a PostgreSQL database, for inventories that
// several machines write at once: the same table, columns and refresh rule as the SQLite
// file (a known FullPath updates its row, which keeps its ID; a new one adds a row).
//
// The table is IndexData unless the server setting travanel.table names another (libpq's
// "options" parameter or PGOPTIONS: "-c travanel.table=Inventory"; or set for the role or
// database on the server). A missing table is created (ID an identity column, FullPath
// unique, bytewise collation); an existing one must have FullPath with a unique index and
// each listed column with its type.
//
// Rows are gathered into groups, as the SQLite target groups its transactions, and each
// group is one transaction, sorted by FullPath and sent as binary COPY data; the server
// stores it while the next group is gathered. As long as no path of the run is in the table
// yet (a new table, new folders) the groups are copied into the table itself. From the
// first group that meets a stored path on, they go into a temporary table instead and one
// INSERT ... ON CONFLICT (FullPath) DO UPDATE stores them; a known row whose values did not
// change is neither written nor locked. A killed run loses at most the open group (a group
// the server has received whole is stored whole); the sorted order makes concurrent
// writers of the same paths wait for each other instead of deadlocking, and the unique key
// leaves no duplicate.
//
// PostgreSQL's text refuses bytes that are not UTF-8, which file names may hold. Such a
// FullPath is stored as "%" followed by the path with "%" and each byte of an invalid
// sequence percent-encoded ("%25", "%FF"); so is a path that itself starts with "%", so
// that no two paths share a key. Every other path is stored as it is. The other cells
// arrive percent-encoded already.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listing/postgres_database.hpp"
#include "listing/row_target.hpp"
#include "columns/shell_column_id.hpp"

namespace qor::listing {

class TPostgresDump : public IRowTarget {
 public:
  static constexpr const char* kDefaultTableName = "IndexData";
  static constexpr const char* kTableSetting = "travanel.table";
  static constexpr std::size_t kMaxRowsPerGroup = 10000;

  // Connects (pURI: a libpq connection URI), finds or creates the table and checks it.
  // pColumns are the listing's columns in row order; pSeparator is the list separator the
  // rows are joined by; a group of rows ends on a multiple of TSQLDump::kRowsPerTransaction
  // once open for pCommitInterval, or at kMaxRowsPerGroup rows.
  TPostgresDump(const std::string& pURI, const metadata::TMetaDataArray& pColumns, char pSeparator,
                std::chrono::milliseconds pCommitInterval);
  // Stores what Finish has not; a failure there is reported, never raised.
  ~TPostgresDump() override;
  TPostgresDump(const TPostgresDump&) = delete;
  TPostgresDump& operator=(const TPostgresDump&) = delete;

  // Raises EPostgresException when a group cannot be stored; the groups before stay.
  void AddRow(const std::string& pKey, const std::string& pRow) override;
  void Finish() override;

  // The key stored for a full path (see above).
  static std::string EncodeKey(std::string_view pPath);
  // "bigint", "double precision" or "text".
  static const char* ColumnTypeName(const metadata::TShellColumnId& pColumn);

 private:
  enum class TColumnKind : std::uint8_t { ckInteger, ckReal, ckText };

  // A row of the open group in fGroup.
  struct TTuple {
    std::size_t fStart;
    std::size_t fSize;
    std::size_t fKeySize;
  };

  void OpenTable();
  void CreateTable();
  void CheckTable();
  void AppendTuple(std::string_view pKey);
  std::string_view TupleKey(const TTuple& pTuple) const;
  // Sends the open group; the group before is awaited first.
  void StoreGroup();
  // Waits for the group sent last; one that met a stored path in the table is sent again
  // through the upsert.
  void AwaitSent();
  void AwaitGroup();

  TPGConnection fConnection;
  std::string fName;   // the target for messages, password masked
  std::string fTable;  // quoted identifier
  std::string fTableText;
  metadata::TMetaDataArray fColumns;
  std::vector<TColumnKind> fKinds;
  std::vector<std::string> fNames;  // quoted canonical names
  char fSeparator;
  std::chrono::milliseconds fCommitInterval;
  std::string fDirectCopy;  // COPY into the table
  std::string fUpsert;      // COPY into the temporary table, then the upsert
  bool fDirect = true;      // no group has met a stored path yet
  std::string fGroup;       // the open group's rows as binary COPY tuples
  std::vector<TTuple> fTuples;
  std::chrono::steady_clock::time_point fGroupStart;
  std::string fSending;  // the group as COPY data, before it is sent
  std::string fSent;     // the group sent last: read while it is sent, kept until stored
  bool fFailed = false;
  std::vector<std::string> fCells;  // reused for every row
  std::string fKey;
};

}  // namespace qor::listing
