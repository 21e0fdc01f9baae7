#pragma once
// Stores the rows of a listing in a table of a PostgreSQL database, for inventories that
// several machines write at once: the same table, columns and refresh rule as the SQLite
// file (a known FullPath updates its row, which keeps its ID; a new one adds a row).
//
// The table is IndexData unless the server setting travanel.table names another (libpq's
// "options" parameter or PGOPTIONS: "-c travanel.table=Inventory"; or set for the role or
// database on the server), in the first schema of the search path that holds it (else the
// first schema of the path). It is always named with its schema. A missing table is created
// (ID an identity column, FullPath with bytewise collation, unique through a unique index on
// md5(FullPath), as a b-tree entry cannot hold a long path); an existing one must have each
// listed column with its type, and gets that index on first use if it lacks it.
//
// One object serves every root of a run (one connection, the table checked once). Rows are
// gathered into groups, as the SQLite target groups its transactions, across roots; each
// group is one transaction, sorted by FullPath and sent as binary COPY data, which the server
// stores while the next group is gathered: into a table the run has created, straight into
// it until a group meets a stored path; else into a temporary table, from which the known
// rows whose values changed are updated and the new ones inserted (sent again with ON
// CONFLICT when another writer inserted one of them meanwhile). A known row whose
// values did not change is neither written nor locked. A killed run loses at most the open
// group (a group the server has received whole is stored whole); the sorted order makes
// concurrent writers of the same paths wait for each other instead of deadlocking, and the
// unique index leaves no duplicate.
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

#include "columns/shell_column_id.hpp"
#include "listing/postgres_database.hpp"
#include "listing/row_target.hpp"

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
  // Stores what Close has not; a failure there is reported, never raised.
  ~TPostgresDump() override;
  TPostgresDump(const TPostgresDump&) = delete;
  TPostgresDump& operator=(const TPostgresDump&) = delete;

  // Raises EPostgresException when a group cannot be stored; the groups before stay.
  void AddRow(const std::string& pKey, const std::string& pRow) override;
  // The end of a root: the open group goes on with the next root's rows unless it is due.
  void Finish() override;
  // Stores the open group and waits until every group is stored.
  void Close() override;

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
  // Creates a missing table; gives a table without it the unique index on the digest of
  // FullPath (the table's first use by this version).
  void EnsureTable(bool pExists);
  bool HasDigestIndex();
  void CheckColumns();
  // The digest of FullPath of a table alias, as the index has it.
  static std::string DigestOf(const std::string& pAlias);
  void AppendTuple(std::string_view pKey);
  std::string_view TupleKey(const TTuple& pTuple) const;
  // Sends the open group; the group before is awaited first.
  void StoreGroup();
  // The statement of the next group: the direct COPY, the upsert or the racing upsert.
  const std::string& GroupStatement() const;
  // Waits for the group sent last; one that met a stored path is sent again with the next
  // statement.
  void AwaitSent();
  void AwaitGroup();

  TPGConnection fConnection;
  std::string fName;   // the target for messages, password masked
  std::string fTable;  // quoted identifier
  std::string fTableText;
  metadata::TMetaDataArray fColumns;
  std::vector<TColumnKind> fKinds;
  std::vector<std::string> fColumnNames;  // as TSQLDump::ColumnName has them
  std::vector<std::string> fNames;        // the same, quoted
  char fSeparator;
  std::chrono::milliseconds fCommitInterval;
  std::string fDirectCopy;    // COPY into the table
  std::string fUpsert;        // COPY into the temporary table, then update and insert
  std::string fRacingUpsert;  // the same, the insert with ON CONFLICT
  bool fDirect = false;       // the table is new, and no group has met a stored path yet
  bool fRacing = false;       // another writer has inserted a path of this run's
  std::string fGroup;         // the open group's rows as binary COPY tuples
  std::vector<TTuple> fTuples;
  std::chrono::steady_clock::time_point fGroupStart;
  std::string fSending;  // the group as COPY data, before it is sent
  std::string fSent;     // the group sent last: read while it is sent, kept until stored
  bool fFailed = false;
  std::vector<std::string> fCells;  // reused for every row
  std::string fKey;
};

}  // namespace qor::listing
