#include "listing/postgres_dump.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "columns/meta_data_helper.hpp"
#include "diagnostics/common_message_manager.hpp"
#include "diagnostics/exception_handler.hpp"
#include "diagnostics/message_manager.hpp"
#include "listing/sql_dump.hpp"
#include "listing/sqlite_database.hpp"
#include "sysutils/command_line.hpp"
#include "sysutils/secret_mask.hpp"
#include "sysutils/utf8.hpp"

namespace qor::listing {

using metadata::TMetaDataHelper;

namespace {

constexpr const char* kKeyName = "\"FullPath\"";
// In our own temporary schema, never found through the search path in place of a user table.
constexpr const char* kBatchTable = "pg_temp.travanel_rows";
constexpr const char* kUniqueViolation = "23505";
// The digest that keeps FullPath unique, as the index has it.
constexpr const char* kDigest = "md5(\"FullPath\")";
// Serialises the creation of tables by travanel processes on one database.
constexpr const char* kCreateLockKey = "7589203314";

template <typename T>
bool parse_whole(const std::string& pText, T& pValue) {
  const char* end = pText.data() + pText.size();
  auto [ptr, ec] = std::from_chars(pText.data(), end, pValue);
  return ec == std::errc() && ptr == end;
}

// The length of the valid UTF-8 sequence at pText[pPos], 0 when it is invalid; PostgreSQL
// refuses NUL in text as well.
std::size_t utf8_sequence(std::string_view pText, std::size_t pPos) {
  return pText[pPos] == '\0' ? 0 : sysutils::Utf8SequenceLength(pText, pPos);
}

void append_percent(std::string& pOut, unsigned char pByte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  pOut += '%';
  pOut += kHex[pByte >> 4];
  pOut += kHex[pByte & 0xF];
}

// Binary COPY: integers in network byte order.
template <typename T>
void append_big_endian(std::string& pOut, T pValue) {
  auto value = static_cast<std::make_unsigned_t<T>>(pValue);
  for (int shift = (sizeof(T) - 1) * 8; shift >= 0; shift -= 8)
    pOut += static_cast<char>((value >> shift) & 0xFF);
}

void append_field(std::string& pOut, std::string_view pBytes) {
  append_big_endian(pOut, static_cast<std::int32_t>(pBytes.size()));
  pOut += pBytes;
}

void append_null(std::string& pOut) { append_big_endian(pOut, std::int32_t{-1}); }

constexpr std::string_view kCopyHeader("PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19);

}  // namespace

const char* TPostgresDump::ColumnTypeName(const metadata::TShellColumnId& pColumn) {
  std::string_view type = TSQLDump::ColumnSQLType(pColumn);
  if (type == "INTEGER") return "bigint";
  if (type == "REAL") return "double precision";
  return "text";
}

namespace {

// Whether a path is its own key: valid UTF-8 without NUL, not starting with "%".
bool plain_key(std::string_view pPath) {
  if (!pPath.empty() && pPath[0] == '%') return false;
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  std::size_t pos = 0;
  while (pos < pPath.size()) {
    // ASCII without NUL, the common case, eight bytes at a time.
    for (std::uint64_t word = 0; pos + 8 <= pPath.size(); pos += 8) {
      std::memcpy(&word, pPath.data() + pos, 8);
      if ((word & kHighs) != 0 || ((word - kOnes) & ~word & kHighs) != 0) break;
    }
    if (pos == pPath.size()) break;
    std::size_t length = utf8_sequence(pPath, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

}  // namespace

std::string TPostgresDump::EncodeKey(std::string_view pPath) {
  if (plain_key(pPath)) return std::string(pPath);
  std::string key = "%";
  for (std::size_t pos = 0; pos < pPath.size();) {
    std::size_t length = utf8_sequence(pPath, pos);
    if (length == 0 || pPath[pos] == '%') {
      append_percent(key, static_cast<unsigned char>(pPath[pos]));
      ++pos;
    } else {
      key.append(pPath.substr(pos, length));
      pos += length;
    }
  }
  return key;
}

TPostgresDump::TPostgresDump(const std::string& pURI, const metadata::TMetaDataArray& pColumns,
                             char pSeparator, std::chrono::milliseconds pCommitInterval)
    : fName(sysutils::MaskSecrets(pURI)),
      fColumns(pColumns),
      fSeparator(pSeparator),
      fCommitInterval(pCommitInterval) {
  for (const auto& column : fColumns) {
    std::string_view type = ColumnTypeName(column);
    fKinds.push_back(type == "bigint"             ? TColumnKind::ckInteger
                     : type == "double precision" ? TColumnKind::ckReal
                                                  : TColumnKind::ckText);
    fColumnNames.push_back(TSQLDump::ColumnName(column));
    fNames.push_back(TQORSQLiteDatabase::QuoteIdentifier(fColumnNames.back()));
  }
  fConnection = TPGConnection::Connect(pURI, fName);
  OpenTable();
}

TPostgresDump::~TPostgresDump() {
  if (fFailed || !fConnection.Usable()) return;
  try {
    StoreGroup();
    AwaitGroup();
  } catch (const std::exception& e) {
    // Nothing may leave a destructor: the error is told and fails the run's exit code.
    diagnostics::TCommonMessageManager::WriteError(e.what());
    diagnostics::TExceptionHandler::SetExitCode(1);
  }
}

void TPostgresDump::OpenTable() {
  // The table's schema: the first of the search path that holds a table of that name, else
  // the first of the path, where CREATE TABLE would put it. Our own temporary schema is
  // never the target, and the target is always named with its schema, so that neither
  // shadows the other.
  auto found = fConnection.Execute(
      std::string("WITH t AS (SELECT coalesce(nullif(current_setting('") + kTableSetting +
          "', true), ''), $1) AS name) SELECT t.name, n.nspname, c.oid IS NOT NULL FROM t CROSS "
          "JOIN unnest(current_schemas(false)) WITH ORDINALITY s(name, pos) JOIN pg_namespace n ON "
          "n.nspname = s.name LEFT JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = "
          "t.name "
          "WHERE n.oid IS DISTINCT FROM pg_my_temp_schema() ORDER BY c.oid IS NULL, s.pos LIMIT 1",
      {kDefaultTableName});
  if (found.Rows() == 0)
    throw EPostgresException("The search path of the database " + fName +
                             " names no schema to keep the table in");
  fTableText = found.Value(0, 0);
  fTable = TQORSQLiteDatabase::QuoteIdentifier(found.Value(0, 1)) + "." +
           TQORSQLiteDatabase::QuoteIdentifier(fTableText);
  // A table that does not fit is told as such before anything in it is changed.
  const bool exists = found.Value(0, 2) == "t";
  if (!exists) EnsureTable(false);
  CheckColumns();
  if (exists) EnsureTable(true);

  std::string columns = kKeyName, batch_columns = std::string(kKeyName) + " text COLLATE \"C\"";
  std::string batch_values, known_values, old_values, new_values, updates;
  for (std::size_t i = 0; i < fNames.size(); ++i) {
    const std::string comma = i ? ", " : "";
    columns += ", " + fNames[i];
    batch_columns += ", " + fNames[i] + " " + ColumnTypeName(fColumns[i]);
    batch_values += comma + "b." + fNames[i];
    known_values += comma + "k." + fNames[i];
    old_values += comma + "old." + fNames[i];
    new_values += comma + "EXCLUDED." + fNames[i];
    updates += ", " + fNames[i] + " = EXCLUDED." + fNames[i];
  }
  // The known rows are looked up one by one through the digest index, never by reading the
  // whole table for each group; no group is worth compiling a plan for.
  fConnection.Execute(std::string("CREATE TEMPORARY TABLE ") + kBatchTable + " (" + batch_columns +
                      ") ON COMMIT DELETE ROWS; SET enable_hashjoin = off; SET enable_mergejoin = "
                      "off; SET jit = off");
  // Each group goes into the temporary table, then the known rows whose values changed are
  // updated and the new ones inserted, both in FullPath order (the group is sorted), so that
  // concurrent writers of the same paths wait for each other instead of deadlocking. A known
  // row whose values are the same is neither written nor locked; a known row uses up no ID.
  // Another writer may insert a path between the lookup and the insert: the insert then
  // breaks the unique index and the group is sent again with ON CONFLICT, which updates that
  // row (and is kept from then on: it costs a speculative insertion per row). There a
  // different path with the same digest makes FullPath NULL and fails loudly rather than be
  // lost.
  const std::string key = kKeyName;
  const std::string match =
      " WHERE " + DigestOf("k") + " = " + DigestOf("b") + " AND k." + key + " = b." + key;
  const std::string changed =
      fNames.empty() ? "" : "(" + known_values + ") IS DISTINCT FROM (" + batch_values + ")";
  // A table this run has just created holds none of its paths (but those listed twice and
  // those of other writers): its groups are copied straight into it until one meets a stored
  // path.
  fDirect = !exists;
  fDirectCopy = "COPY " + fTable + " (" + columns + ") FROM STDIN (FORMAT binary)";
  fUpsert = std::string("COPY ") + kBatchTable + " FROM STDIN (FORMAT binary)";
  if (!fNames.empty())
    fUpsert += "; UPDATE " + fTable + " AS k SET (" + columns.substr(key.size() + 2) + ") = ROW(" +
               batch_values + ") FROM " + kBatchTable + " b" + match + " AND " + changed;
  fUpsert += "; INSERT INTO " + fTable + " AS old (" + columns + ") SELECT b." + key +
             (fNames.empty() ? "" : ", ") + batch_values + " FROM " + kBatchTable +
             " b WHERE NOT EXISTS (SELECT FROM " + fTable + " k" + match + ") ORDER BY b." + key;
  fRacingUpsert =
      fUpsert + " ON CONFLICT ((" + kDigest + ")) DO UPDATE SET " + key + " = CASE WHEN old." +
      key + " = EXCLUDED." + key + " THEN old." + key + " END" + updates + " WHERE old." + key +
      " <> EXCLUDED." + key +
      (fNames.empty() ? "" : " OR (" + old_values + ") IS DISTINCT FROM (" + new_values + ")");
}

std::string TPostgresDump::DigestOf(const std::string& pAlias) {
  return "md5(" + pAlias + "." + kKeyName + ")";
}

bool TPostgresDump::HasDigestIndex() {
  return fConnection
             .Execute(std::string("SELECT FROM pg_index WHERE indrelid = $1::regclass AND "
                                  "indisunique AND indnkeyatts = 1 AND indpred IS NULL AND "
                                  "pg_get_indexdef(indexrelid, 1, true) = '") +
                          kDigest + "'",
                      {fTable})
             .Rows() > 0;
}

void TPostgresDump::EnsureTable(bool pExists) {
  if (pExists && HasDigestIndex()) return;
  // IDs are taken one by one as rows are added, not reserved in blocks per session.
  std::string create = "CREATE TABLE IF NOT EXISTS " + fTable +
                       " (\"ID\" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, " + kKeyName +
                       " text COLLATE \"C\" NOT NULL";
  for (std::size_t i = 0; i < fNames.size(); ++i)
    create += ", " + fNames[i] + " " + ColumnTypeName(fColumns[i]) + " NULL";
  // Half of each page is left free, so that a refresh finds room for a row's new version
  // beside the old one: such an update touches no index.
  create += ") WITH (fillfactor = 50)";
  // Two processes creating or changing the same table at once would collide in the catalog.
  try {
    fConnection.Execute("BEGIN");
    fConnection.Execute(std::string("SELECT pg_advisory_xact_lock(") + kCreateLockKey + ")");
    if (!pExists) fConnection.Execute(create);
    if (!HasDigestIndex()) {
      // A b-tree entry holds at most about 2,700 bytes, a path any number: paths are kept
      // unique through their digest. A table made with a unique index on FullPath itself
      // loses it (it would refuse long paths) and the block-wise reservation of IDs.
      fConnection.Execute("CREATE UNIQUE INDEX ON " + fTable + " ((" + kDigest + "))");
      auto old = fConnection.Execute(
          "SELECT quote_ident(c.conname) FROM pg_constraint c JOIN pg_attribute a ON "
          "a.attrelid = c.conrelid AND a.attnum = c.conkey[1] WHERE c.conrelid = $1::regclass "
          "AND c.contype = 'u' AND cardinality(c.conkey) = 1 AND a.attname = 'FullPath'",
          {fTable});
      for (int row = 0; row < old.Rows(); ++row)
        fConnection.Execute("ALTER TABLE " + fTable + " DROP CONSTRAINT " + old.Value(row, 0));
      if (fConnection
              .Execute("SELECT FROM pg_attribute WHERE attrelid = $1::regclass AND attname = "
                       "'ID' AND attidentity <> ''",
                       {fTable})
              .Rows() > 0)
        fConnection.Execute("ALTER TABLE " + fTable + " ALTER COLUMN \"ID\" SET CACHE 1");
    }
    fConnection.Execute("COMMIT");
  } catch (...) {
    fConnection.Rollback();
    throw;
  }
}

void TPostgresDump::CheckColumns() {
  auto columns = fConnection.Execute(
      "SELECT attname, format_type(atttypid, NULL) FROM pg_attribute WHERE attrelid = "
      "$1::regclass AND attnum > 0 AND NOT attisdropped",
      {fTable});
  auto type_of = [&columns](const std::string& pName) -> std::string {
    for (int row = 0; row < columns.Rows(); ++row)
      if (columns.Value(row, 0) == pName) return columns.Value(row, 1);
    return "";
  };
  auto check = [&](const std::string& pName, const char* pType) {
    std::string type = type_of(pName);
    const std::string table = "the database table " + fTable + " (database " + fName + ")";
    const std::string column = TQORSQLiteDatabase::QuoteIdentifier(pName);
    if (type.empty()) throw EPostgresException("There is no column " + column + " in " + table);
    if (type != pType)
      throw EPostgresException("The column " + column + " of " + table + " is " + type + ", not " +
                               pType);
  };
  check("FullPath", "text");
  for (std::size_t i = 0; i < fColumns.size(); ++i)
    check(fColumnNames[i], ColumnTypeName(fColumns[i]));
}

void TPostgresDump::AppendTuple(std::string_view pKey) {
  const std::size_t start = fGroup.size();
  append_big_endian(fGroup, static_cast<std::int16_t>(fKinds.size() + 1));
  append_field(fGroup, pKey);
  for (std::size_t i = 0; i < fKinds.size(); ++i) {
    const std::string& cell = fCells[i];
    switch (fKinds[i]) {
      case TColumnKind::ckText:
        append_field(fGroup, cell);
        break;
      case TColumnKind::ckInteger: {
        // A cell that holds no number has no place in a number column: NULL, like an
        // empty one.
        std::int64_t value = 0;
        if (!parse_whole(cell, value)) {
          append_null(fGroup);
          break;
        }
        append_big_endian(fGroup, static_cast<std::int32_t>(8));
        append_big_endian(fGroup, value);
        break;
      }
      case TColumnKind::ckReal: {
        double value = 0;
        if (!parse_whole(cell, value)) {
          append_null(fGroup);
          break;
        }
        append_big_endian(fGroup, static_cast<std::int32_t>(8));
        append_big_endian(fGroup, std::bit_cast<std::uint64_t>(value));
        break;
      }
    }
  }
  fTuples.push_back({start, fGroup.size() - start, pKey.size()});
}

std::string_view TPostgresDump::TupleKey(const TTuple& pTuple) const {
  constexpr std::size_t kKeyOffset = 2 + 4;  // field count, key length
  return std::string_view(fGroup).substr(pTuple.fStart + kKeyOffset, pTuple.fKeySize);
}

void TPostgresDump::AddRow(const std::string& pKey, const std::string& pRow) {
  TSQLDump::SplitRow(pRow, fSeparator, fCells);
  // A listing without columns has empty rows.
  if (fKinds.empty() && fCells.size() == 1 && fCells[0].empty()) fCells.clear();
  if (fCells.size() != fKinds.size())
    throw EInvalidArgumentValue("pRow", pRow,
                                " (" + std::to_string(fCells.size()) + " cells for " +
                                    std::to_string(fKinds.size()) + " columns)");
  if (fTuples.empty()) fGroupStart = std::chrono::steady_clock::now();
  if (plain_key(pKey)) {
    AppendTuple(pKey);
  } else {
    fKey = EncodeKey(pKey);
    AppendTuple(fKey);
  }
  const std::size_t rows = fTuples.size();
  if (rows >= kMaxRowsPerGroup ||
      (rows % TSQLDump::kRowsPerTransaction == 0 &&
       std::chrono::steady_clock::now() - fGroupStart >= fCommitInterval))
    StoreGroup();
}

void TPostgresDump::StoreGroup() {
  if (fTuples.empty()) return;
  // In key order (bytewise, as the column's collation); of rows with the same key, the later
  // one is stored, as it would overwrite the earlier in the SQLite file.
  std::stable_sort(fTuples.begin(), fTuples.end(),
                   [this](const TTuple& a, const TTuple& b) { return TupleKey(a) < TupleKey(b); });
  fSending.assign(kCopyHeader);
  for (std::size_t i = 0; i < fTuples.size(); ++i)
    if (i + 1 == fTuples.size() || TupleKey(fTuples[i]) != TupleKey(fTuples[i + 1]))
      fSending.append(fGroup, fTuples[i].fStart, fTuples[i].fSize);
  append_big_endian(fSending, std::int16_t{-1});
  fTuples.clear();
  fGroup.clear();
  try {
    // The group before must be stored first; this one is then stored by the server while
    // the next is gathered (and kept until stored).
    AwaitSent();
    std::swap(fSent, fSending);
    fConnection.SendCopy(GroupStatement(), fSent);
  } catch (...) {
    fFailed = true;
    fConnection.Rollback();
    throw;
  }
}

const std::string& TPostgresDump::GroupStatement() const {
  return fDirect ? fDirectCopy : fRacing ? fRacingUpsert : fUpsert;
}

void TPostgresDump::AwaitSent() {
  for (;;) {
    try {
      fConnection.Await();
      return;
    } catch (const EPostgresException&) {
      if (fRacing || fConnection.ErrorCode() != kUniqueViolation) throw;
    }
    // A path of the group is stored already, so nothing of the group was kept: copied into a
    // new table, a path listed twice or by another writer; through the upsert, a path another
    // writer inserted meanwhile. The group and the later ones take the next statement.
    if (fDirect)
      fDirect = false;
    else
      fRacing = true;
    fConnection.SendCopy(GroupStatement(), fSent);
  }
}

void TPostgresDump::AwaitGroup() {
  try {
    AwaitSent();
  } catch (...) {
    fFailed = true;
    fConnection.Rollback();
    throw;
  }
}

void TPostgresDump::Finish() {
  // The group goes on into the next root; it is sent once due, as within a root.
  if (fFailed || fTuples.empty() ||
      std::chrono::steady_clock::now() - fGroupStart < fCommitInterval)
    return;
  StoreGroup();
}

void TPostgresDump::Close() {
  if (fFailed) return;
  StoreGroup();
  AwaitGroup();
}

}  // namespace qor::listing
