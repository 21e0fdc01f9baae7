#include "listing/postgres_dump.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "diagnostics/common_message_manager.hpp"
#include "diagnostics/exception_handler.hpp"
#include "diagnostics/message_manager.hpp"
#include "listing/sql_dump.hpp"
#include "listing/sqlite_database.hpp"
#include "sysutils/command_line.hpp"
#include "columns/meta_data_helper.hpp"
#include "sysutils/connection_uri.hpp"

namespace qor::listing {

using metadata::TMetaDataHelper;

namespace {

constexpr const char* kKeyName = "\"FullPath\"";
constexpr const char* kBatchTable = "travanel_rows";
constexpr const char* kUniqueViolation = "23505";
// Serialises the creation of tables by travanel processes on one database.
constexpr const char* kCreateLockKey = "7589203314";

template <typename T>
bool parse_whole(const std::string& pText, T& pValue) {
  const char* end = pText.data() + pText.size();
  auto [ptr, ec] = std::from_chars(pText.data(), end, pValue);
  return ec == std::errc() && ptr == end;
}

// The length of the valid UTF-8 sequence at pText[pPos] (as PostgreSQL checks it: no
// overlong forms, no surrogates, nothing above U+10FFFF), 0 when it is invalid.
std::size_t utf8_sequence(std::string_view pText, std::size_t pPos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(pText[pPos + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return lead == 0 ? 0 : 1;
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || pPos + length > pText.size()) return 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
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
    : fName(sysutils::MaskConnectionURI(pURI, sysutils::kSecretMask)),
      fColumns(pColumns),
      fSeparator(pSeparator),
      fCommitInterval(pCommitInterval) {
  for (const auto& column : fColumns) {
    std::string_view type = ColumnTypeName(column);
    fKinds.push_back(type == "bigint"             ? TColumnKind::ckInteger
                     : type == "double precision" ? TColumnKind::ckReal
                                                  : TColumnKind::ckText);
    fNames.push_back(TQORSQLiteDatabase::QuoteIdentifier(TMetaDataHelper::CanonicalName(column)));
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
  auto setting =
      fConnection.Execute(std::string("SELECT current_setting('") + kTableSetting + "', true)");
  fTableText = setting.Rows() == 1 && !setting.IsNull(0, 0) ? setting.Value(0, 0) : "";
  if (fTableText.empty()) fTableText = kDefaultTableName;
  fTable = TQORSQLiteDatabase::QuoteIdentifier(fTableText);
  const std::string exists = "SELECT to_regclass($1) IS NOT NULL";
  if (fConnection.Execute(exists, {fTable}).Value(0, 0) != "t") CreateTable();
  CheckTable();

  std::string columns = kKeyName, batch_columns = std::string(kKeyName) + " text COLLATE \"C\"";
  std::string updates;
  for (std::size_t i = 0; i < fNames.size(); ++i) {
    columns += ", " + fNames[i];
    batch_columns += ", " + fNames[i] + " " + ColumnTypeName(fColumns[i]);
    updates += (i ? ", " : "") + fNames[i] + " = EXCLUDED." + fNames[i];
  }
  fConnection.Execute(std::string("CREATE TEMPORARY TABLE ") + kBatchTable + " (" + batch_columns +
                      ") ON COMMIT DELETE ROWS");
  // The known rows are looked up one by one through the FullPath index, never by reading
  // the whole table for each group; no group is worth compiling a plan for.
  fConnection.Execute("SET enable_hashjoin = off; SET enable_mergejoin = off; SET jit = off");
  const std::string copy_end = " FROM STDIN (FORMAT binary)";
  fDirectCopy = "COPY " + fTable + " (" + columns + ")" + copy_end;
  // In FullPath order, so that concurrent writers of the same paths wait for each other
  // instead of deadlocking. A known row whose values are the same is left alone: neither
  // written nor locked.
  std::string batch_values, known_values, old_values, new_values;
  for (std::size_t i = 0; i < fNames.size(); ++i) {
    const std::string comma = i ? ", " : "";
    batch_values += comma + "b." + fNames[i];
    known_values += comma + "k." + fNames[i];
    old_values += comma + "old." + fNames[i];
    new_values += comma + "EXCLUDED." + fNames[i];
  }
  const std::string key = std::string(kKeyName);
  fUpsert = std::string("COPY ") + kBatchTable + copy_end + "; INSERT INTO " + fTable +
            " AS old (" + columns + ") SELECT b." + key + (fNames.empty() ? "" : ", ") +
            batch_values + " FROM " + kBatchTable + " b LEFT JOIN " + fTable + " k ON k." + key +
            " = b." + key + " WHERE k." + key + " IS NULL" +
            (fNames.empty() ? ""
                            : " OR (" + known_values + ") IS DISTINCT FROM (" + batch_values + ")") +
            " ORDER BY b." + key + " ON CONFLICT (" + key + ") DO " +
            (updates.empty() ? "NOTHING"
                             : "UPDATE SET " + updates + " WHERE (" + old_values +
                                   ") IS DISTINCT FROM (" + new_values + ")");
}

void TPostgresDump::CreateTable() {
  // Each session takes IDs a thousand at a time rather than one by one from the shared
  // sequence; the IDs of a run stay in ascending order.
  std::string sql = "CREATE TABLE IF NOT EXISTS " + fTable +
                    " (\"ID\" bigint GENERATED BY DEFAULT AS IDENTITY (CACHE 1000) PRIMARY KEY, " +
                    kKeyName +
                    " text COLLATE \"C\" NOT NULL UNIQUE";
  for (std::size_t i = 0; i < fNames.size(); ++i)
    sql += ", " + fNames[i] + " " + ColumnTypeName(fColumns[i]) + " NULL";
  sql += ")";
  // Two processes creating the same table at once would collide in the catalog.
  try {
    fConnection.Execute("BEGIN");
    fConnection.Execute(std::string("SELECT pg_advisory_xact_lock(") + kCreateLockKey + ")");
    fConnection.Execute(sql);
    fConnection.Execute("COMMIT");
  } catch (...) {
    fConnection.Rollback();
    throw;
  }
}

void TPostgresDump::CheckTable() {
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
  for (const auto& column : fColumns)
    check(TMetaDataHelper::CanonicalName(column), ColumnTypeName(column));
  auto unique = fConnection.Execute(
      "SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND "
      "a.attnum = i.indkey[0] WHERE i.indrelid = $1::regclass AND i.indisunique AND "
      "i.indnkeyatts = 1 AND i.indexprs IS NULL AND i.indpred IS NULL AND "
      "a.attname = 'FullPath'",
      {fTable});
  if (unique.Rows() == 0)
    throw EPostgresException("The column \"FullPath\" of the database table " + fTable +
                             " (database " + fName + ") has no unique index");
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
  std::stable_sort(fTuples.begin(), fTuples.end(), [this](const TTuple& a, const TTuple& b) {
    return TupleKey(a) < TupleKey(b);
  });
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
    fConnection.SendCopy(fDirect ? fDirectCopy : fUpsert, fSent);
  } catch (...) {
    fFailed = true;
    fConnection.Rollback();
    throw;
  }
}

void TPostgresDump::AwaitSent() {
  try {
    fConnection.Await();
    return;
  } catch (const EPostgresException&) {
    if (!fDirect || fConnection.ErrorCode() != kUniqueViolation) throw;
  }
  // A path of the group is stored already (by an earlier run, another process, or this run
  // listing it twice): nothing of the group was kept, and it and every later group go
  // through the temporary table and the upsert.
  fDirect = false;
  fConnection.SendCopy(fUpsert, fSent);
  fConnection.Await();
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
  if (fFailed) return;
  StoreGroup();
  AwaitGroup();
}

}  // namespace qor::listing
