#include "listing/postgres_dump.hpp"

#include <bit>
#include <charconv>
#include <cstring>
#include <functional>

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

std::string TPostgresDump::EncodeKey(std::string_view pPath) {
  bool plain = pPath.empty() || pPath[0] != '%';
  for (std::size_t pos = 0; plain && pos < pPath.size();) {
    std::size_t length = utf8_sequence(pPath, pos);
    plain = length > 0;
    pos += length;
  }
  if (plain) return std::string(pPath);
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
  // In FullPath order, so that concurrent writers of the same paths wait for each other
  // instead of deadlocking; a known row is only written when a value changed.
  std::string old_values, new_values;
  for (std::size_t i = 0; i < fNames.size(); ++i) {
    old_values += (i ? ", " : "") + std::string("old.") + fNames[i];
    new_values += (i ? ", " : "") + std::string("EXCLUDED.") + fNames[i];
  }
  fUpsert = "INSERT INTO " + fTable + " AS old (" + columns + ") SELECT " + columns + " FROM " +
            kBatchTable + " ORDER BY " + kKeyName + " ON CONFLICT (" + kKeyName + ") DO " +
            (updates.empty() ? "NOTHING"
                             : "UPDATE SET " + updates + " WHERE (" + old_values +
                                   ") IS DISTINCT FROM (" + new_values + ")") +
            "; COMMIT";
}

void TPostgresDump::CreateTable() {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + fTable +
                    " (\"ID\" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, " + kKeyName +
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

void TPostgresDump::AppendTuple(const std::string& pKey) {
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
}

void TPostgresDump::AddRow(const std::string& pKey, const std::string& pRow) {
  TSQLDump::SplitRow(pRow, fSeparator, fCells);
  // A listing without columns has empty rows.
  if (fKinds.empty() && fCells.size() == 1 && fCells[0].empty()) fCells.clear();
  if (fCells.size() != fKinds.size())
    throw EInvalidArgumentValue("pRow", pRow,
                                " (" + std::to_string(fCells.size()) + " cells for " +
                                    std::to_string(fKinds.size()) + " columns)");
  fKey = EncodeKey(pKey);
  // One statement may not touch a row twice: a key seen again (or a hash collision) ends
  // the group first, so the later row wins as it does in the SQLite file.
  const std::size_t hash = std::hash<std::string_view>{}(fKey);
  if (fKeyHashes.contains(hash)) StoreGroup();
  if (fRowsInGroup == 0) {
    fGroup.assign(kCopyHeader);
    fGroupStart = std::chrono::steady_clock::now();
  }
  fKeyHashes.insert(hash);
  AppendTuple(fKey);
  ++fRowsInGroup;
  if (fRowsInGroup >= kMaxRowsPerGroup ||
      (fRowsInGroup % TSQLDump::kRowsPerTransaction == 0 &&
       std::chrono::steady_clock::now() - fGroupStart >= fCommitInterval))
    StoreGroup();
}

void TPostgresDump::StoreGroup() {
  if (fRowsInGroup == 0) return;
  append_big_endian(fGroup, std::int16_t{-1});
  try {
    // The group goes into the temporary table; the server then stores and commits it while
    // the next group is gathered. The group before must have been committed first.
    fConnection.Await();
    fConnection.Execute("BEGIN");
    fConnection.CopyIn(std::string("COPY ") + kBatchTable + " FROM STDIN (FORMAT binary)", fGroup);
    fConnection.Send(fUpsert);
  } catch (...) {
    fFailed = true;
    fConnection.Rollback();
    throw;
  }
  fRowsInGroup = 0;
  fKeyHashes.clear();
  fGroup.clear();
}

void TPostgresDump::AwaitGroup() {
  try {
    fConnection.Await();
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
