/*
 * Writes listing rows into an SQLite table keyed by full path, as the IRowTarget behind database
 * listings. The constructor connects, records each column's quoted name and SQL kind, and creates
 * the table only when the file did not exist before. AddRow splits each row back into cells and
 * opens a transaction when none is open. It then binds the key and cells to insert and update
 * statements, prepared on the first row, and stores the row by insert or update. Groups are
 * committed by AddRow on row count and age, by Finish on age, by Close, and last by the
 * destructor.
 */
#include "listing/sql_dump.hpp"

#include <charconv>

#include "columns/meta_data_helper.hpp"
#include "columns/shell_columns.hpp"
#include "diagnostics/common_message_manager.hpp"
#include "diagnostics/exception_handler.hpp"
#include "platform/path_kind.hpp"

namespace qor::listing {

using metadata::TMetaDataHelper;
using metadata::TShellColumnId;
using metadata::TViewType;

namespace {

// The key column's identifier, already quoted for use in SQL text.
constexpr const char* kKeyName = "\"FullPath\"";

// Bytes up to 32, which are the space and the control characters, count as blank. The unsigned
// cast keeps the bytes of multibyte UTF-8 characters from counting.
bool is_blank(char pChar) { return static_cast<unsigned char>(pChar) <= 32; }

// True only when the whole text parses. "12" gives 12, while "12a", " 12" and the empty text fail,
// so such cells are bound as text.
template <typename T>
bool parse_whole(const std::string& pText, T& pValue) {
  const char* end = pText.data() + pText.size();
  auto [ptr, ec] = std::from_chars(pText.data(), end, pValue);
  return ec == std::errc() && ptr == end;
}

}  // namespace

std::string TSQLDump::ColumnName(const TShellColumnId& pColumn) {
  // Example: a fix column with pid 1 is named FixColumn1.
  if (metadata::IsFixColumnId(pColumn)) return "FixColumn" + std::to_string(pColumn.pid);
  return TMetaDataHelper::CanonicalName(pColumn);
}

const char* TSQLDump::ColumnSQLType(const TShellColumnId& pColumn) {
  // Columns that are not view types are always TEXT.
  if (!TMetaDataHelper::IsViewType(pColumn)) return "TEXT";
  switch (TMetaDataHelper::ViewType(pColumn)) {
    case TViewType::vt_Size:
    case TViewType::vt_Allocated:
    case TViewType::vt_Wasted:
    case TViewType::vt_CDSize:
    case TViewType::vt_AverageFileSize:
    case TViewType::vt_ADS:
    case TViewType::vt_SizeChange:
    case TViewType::vt_SizeChangeLastWeek:
    case TViewType::vt_SizeChangeLastMonth:
      return "INTEGER";
    case TViewType::vt_LastChange:
    case TViewType::vt_LastAccess:
    case TViewType::vt_CreationDate:
    case TViewType::vt_CurrentDate:
    case TViewType::vt_OfficeLastSaveDate:
      return "REAL";
    default:
      return "TEXT";
  }
}

TSQLDump::TSQLDump(const std::string& pPath, const metadata::TMetaDataArray& pColumns,
                   char pSeparator, std::chrono::milliseconds pCommitInterval)
    : fColumns(pColumns), fSeparator(pSeparator), fCommitInterval(pCommitInterval) {
  // Checked before connecting, since the connection creates a missing file and its folder.
  const bool existed = platform::path_kind(pPath) != platform::TPathKind::pkMissing;
  fConnection = TQORSQLiteDatabase::ConnectToDatabase(pPath, true, true);
  fColumnsString = kKeyName;
  for (const auto& column : fColumns) {
    std::string type = ColumnSQLType(column);
    // The kind is read back from the SQL type, so binding follows the declared column type.
    fKinds.push_back(type == "INTEGER" ? TColumnKind::ckInteger
                     : type == "REAL"  ? TColumnKind::ckReal
                                       : TColumnKind::ckText);
    fNames.push_back(TQORSQLiteDatabase::QuoteIdentifier(ColumnName(column)));
    fColumnsString += "," + fNames.back();
  }
  // An existing file's table is used as found. fCreated then stays false, and AddRow looks for
  // each key with the update first.
  if (!existed) {
    CreateTable();
    fCreated = true;
  }
}

TSQLDump::~TSQLDump() {
  // There is nothing to commit without a connection or an open transaction, and after a failed
  // commit no second one is tried here.
  if (!fConnection || fConnection.InAutoCommit() || fCommitFailed) return;
  try {
    Commit();
  } catch (const std::exception& e) {
    // Nothing may leave a destructor: the error is told and fails the run's exit code.
    diagnostics::TCommonMessageManager::WriteError(e.what());
    diagnostics::TExceptionHandler::SetExitCode(1);
  }
}

void TSQLDump::CreateTable() {
  // Builds one text holding the CREATE TABLE and the index on FullPath, and ExecuteQuery runs
  // both. Each listing column is nullable and typed by ColumnSQLType.
  std::string sql = std::string("CREATE TABLE IF NOT EXISTS ") + kTableName + " (\"ID\"" +
                    "\tINTEGER NOT NULL UNIQUE," + kKeyName + " TEXT NOT NULL UNIQUE, ";
  for (std::size_t i = 0; i < fColumns.size(); ++i)
    sql += fNames[i] + " " + ColumnSQLType(fColumns[i]) + " NULL, ";
  sql += "PRIMARY KEY(\"ID\" AUTOINCREMENT));";
  sql += TQORSQLiteDatabase::GetCreateIndexSQL("INDEX_1", kTableName,
                                               std::string(kKeyName) + " ASC", false);
  TQORSQLiteDatabase::ExecuteQuery(sql, fConnection);
}

void TSQLDump::PrepareStatements() {
  // Key ?1, cells ?2 onwards. Without columns the update only tells whether the key is there.
  std::string update = std::string("UPDATE ") + kTableName + " SET ";
  // Example with columns A and B: UPDATE IndexData SET "A" = ?2, "B" = ?3 WHERE "FullPath" = ?1,
  // and INSERT INTO IndexData ("FullPath","A","B") VALUES (?1, ?2, ?3).
  if (fNames.empty()) update += std::string(kKeyName) + " = ?1";
  for (std::size_t i = 0; i < fNames.size(); ++i)
    update += (i ? ", " : "") + fNames[i] + " = ?" + std::to_string(i + 2);
  update += std::string(" WHERE ") + kKeyName + " = ?1";
  std::string insert =
      std::string("INSERT INTO ") + kTableName + " (" + fColumnsString + ") VALUES (?1";
  for (std::size_t i = 0; i < fNames.size(); ++i) insert += ", ?" + std::to_string(i + 2);
  insert += ")";
  fUpdate = TQORSQLiteDatabase::Prepare(update, fConnection);
  fInsert = TQORSQLiteDatabase::Prepare(insert, fConnection);
  // IMMEDIATE takes the write lock at once, so a busy database is waited for at the start
  // of a group and never fails halfway through one.
  fBegin = TQORSQLiteDatabase::Prepare("BEGIN IMMEDIATE", fConnection);
  fCommit = TQORSQLiteDatabase::Prepare("COMMIT", fConnection);
}

void TSQLDump::SplitRow(std::string_view pRow, char pSeparator, std::vector<std::string>& pCells) {
  // The cells' strings are reused from row to row: rows of one listing have the same count.
  std::size_t count = 1;
  auto next_cell = [&pCells, &count]() -> std::string& {
    if (pCells.size() < count) pCells.emplace_back();
    std::string& cell = pCells[count - 1];
    cell.clear();
    return cell;
  };
  std::string* cell = &next_cell();
  // Plain stretches are copied whole; only quotes and separators are looked at.
  auto special = [&](std::size_t pFrom, bool pQuoted) {
    std::size_t at = pFrom;
    while (at < pRow.size() && pRow[at] != '"' && (pQuoted || pRow[at] != pSeparator)) ++at;
    return at;
  };
  bool quoted = false;
  std::size_t i = 0;
  // Example with ';' on the row "a;b";12: the first quote opens quoting, and the separator inside
  // is copied. The second quote closes quoting, and the next separator starts cell two, which gets
  // 12. The cells are a;b and 12.
  while (i < pRow.size()) {
    const std::size_t stop = special(i, quoted);
    if (stop == pRow.size()) {
      cell->append(pRow.substr(i));
      break;
    }
    cell->append(pRow.substr(i, stop - i));
    i = stop + 1;
    // A separator outside quotes starts a new cell. Inside quotes, a doubled quote appends one
    // quote; any other quote opens or closes quoting.
    if (pRow[stop] != '"') {
      ++count;
      cell = &next_cell();
    } else if (quoted && i < pRow.size() && pRow[i] == '"') {
      *cell += '"';
      ++i;
    } else {
      quoted = !quoted;
    }
  }
  // Drops cells left over from a longer earlier row.
  pCells.resize(count);
  // Trimming runs after unquoting, so blanks just inside the quotes are removed too.
  for (auto& text : pCells) {
    std::size_t end = text.size();
    while (end > 0 && is_blank(text[end - 1])) --end;
    std::size_t start = 0;
    while (start < end && is_blank(text[start])) ++start;
    text.erase(end);
    text.erase(0, start);
  }
}

void TSQLDump::BindCells(TSQLiteStatement& pStatement) {
  for (std::size_t i = 0; i < fKinds.size(); ++i) {
    // Placeholder ?1 is the key, so cell i binds at i + 2.
    const int index = static_cast<int>(i) + 2;
    const std::string& cell = fCells[i];
    // Numbers as numbers, as the column types say; a cell that is none stays text.
    if (fKinds[i] != TColumnKind::ckText && cell.empty()) {
      // An empty number or date cell is stored as NULL, while an empty text cell is stored as the
      // empty text.
      pStatement.BindNull(index);
      continue;
    }
    if (fKinds[i] == TColumnKind::ckInteger) {
      std::int64_t value = 0;
      if (parse_whole(cell, value)) {
        pStatement.BindInt64(index, value);
        continue;
      }
    } else if (fKinds[i] == TColumnKind::ckReal) {
      double value = 0;
      if (parse_whole(cell, value)) {
        pStatement.BindDouble(index, value);
        continue;
      }
    }
    // A text cell is bound as text, and so is a numeric cell that did not parse whole, such as
    // 12.5 in an INTEGER column.
    pStatement.BindText(index, cell);
  }
}

void TSQLDump::AddRow(const std::string& pKey, const std::string& pRow) {
  SplitRow(pRow, fSeparator, fCells);
  // A listing without columns has empty rows.
  if (fKinds.empty() && fCells.size() == 1 && fCells[0].empty()) fCells.clear();
  // A row of three cells for two columns is refused before any statement runs.
  if (fCells.size() != fKinds.size())
    throw EInvalidArgumentValue("pRow", pRow,
                                " (" + std::to_string(fCells.size()) + " cells for " +
                                    std::to_string(fKinds.size()) + " columns)");
  // The statements are prepared on the first row, after the constructor has created any new table.
  if (!fUpdate) PrepareStatements();
  // With no open transaction, at the first row or after a commit, a new group starts and its
  // count, failure flag and start time are reset.
  if (fConnection.InAutoCommit()) {
    fBegin.Step();
    fBegin.Reset();
    fRowsInTransaction = 0;
    fCommitFailed = false;
    fTransactionStart = std::chrono::steady_clock::now();
  }
  // Our own table: nearly every key is new, and a stored one breaks the UNIQUE constraint
  // on FullPath without using up an ID. A table found in the file may lack that constraint:
  // the update tells whether the key is there.
  bool stored = false;
  // StepUnlessConstraint resets the insert on a UNIQUE violation and returns false, so the row
  // falls through to the update.
  if (fCreated) {
    Bind(fInsert, pKey);
    stored = fInsert.StepUnlessConstraint();
  }
  if (!stored) {
    Bind(fUpdate, pKey);
    fUpdate.Step();
    // Changes counts the rows the update just changed; zero means the key is not stored yet.
    stored = fUpdate.Changes() > 0;
    fUpdate.Reset();
  }
  if (!stored) {
    Bind(fInsert, pKey);
    fInsert.Step();
  }
  // Resets the insert after whichever path ran it, so its next step starts anew.
  fInsert.Reset();
  // Commits only on every 500th row of a group, and only once the group is older than the commit
  // interval. For example, 500 rows written in 0.3 s are not committed, and the next check comes
  // at row 1000.
  if (++fRowsInTransaction % kRowsPerTransaction == 0 &&
      std::chrono::steady_clock::now() - fTransactionStart >= fCommitInterval)
    Commit();
}

void TSQLDump::Bind(TSQLiteStatement& pStatement, const std::string& pKey) {
  // The key binds at ?1; BindCells then binds fCells, which AddRow has filled first.
  pStatement.BindText(1, pKey);
  BindCells(pStatement);
}

void TSQLDump::Commit() {
  // Without an open transaction there is nothing to commit.
  if (fConnection.InAutoCommit()) return;
  if (!fCommit) fCommit = TQORSQLiteDatabase::Prepare("COMMIT", fConnection);
  try {
    fCommit.Step();
  } catch (const ESQLiteException&) {
    // Marks the failure so the destructor does not commit again; the error still passes on.
    fCommitFailed = true;
    throw;
  }
  fCommit.Reset();
  fRowsInTransaction = 0;
}

void TSQLDump::Finish() {
  // A root that ends early in its group leaves the transaction open for the next root's rows or
  // for Close.
  if (!fConnection.InAutoCommit() &&
      std::chrono::steady_clock::now() - fTransactionStart >= fCommitInterval)
    Commit();
}

// Unlike Finish, commits the open group whatever its age.
void TSQLDump::Close() { Commit(); }

}  // namespace qor::listing
