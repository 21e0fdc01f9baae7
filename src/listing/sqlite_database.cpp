/*
 * Wraps raw sqlite3 connection and statement handles so that each is released by the object
 * holding it. Moves hand the handle over and leave the source null. A TSQLiteStatement keeps the
 * raw connection pointer it was prepared on, for error texts and change counts, so the connection
 * must outlive it. TQORSQLiteDatabase holds the static entry points: opening a connection, running
 * or preparing SQL, building SELECT and index SQL, quoting, and composing error texts. Failures
 * raise ESQLiteException carrying the SQLite message and, where given, the SQL text.
 */
#include "listing/sqlite_database.hpp"

#include <filesystem>
#include <utility>

#include "platform/log_files.hpp"

namespace qor::listing {

// --- TSQLiteConnection ---------------------------------------------------------------------

TSQLiteConnection::TSQLiteConnection(TSQLiteConnection&& pOther) noexcept
    : fHandle(std::exchange(pOther.fHandle, nullptr)) {}

// The old handle is closed before the other's is taken over. Self-assignment leaves the object as
// it is.
TSQLiteConnection& TSQLiteConnection::operator=(TSQLiteConnection&& pOther) noexcept {
  if (this != &pOther) {
    Close();
    fHandle = std::exchange(pOther.fHandle, nullptr);
  }
  return *this;
}

// A null handle counts as autocommit, so callers see no open transaction when there is no
// connection.
bool TSQLiteConnection::InAutoCommit() const {
  return fHandle == nullptr || sqlite3_get_autocommit(fHandle) != 0;
}

void TSQLiteConnection::Close() noexcept {
  // close_v2 defers the close until statements still alive are finalized, and rolls back
  // an open transaction.
  if (fHandle) sqlite3_close_v2(std::exchange(fHandle, nullptr));
}

// --- TSQLiteStatement ----------------------------------------------------------------------

TSQLiteStatement::TSQLiteStatement(TSQLiteStatement&& pOther) noexcept
    : fHandle(std::exchange(pOther.fHandle, nullptr)),
      fConnection(std::exchange(pOther.fConnection, nullptr)) {}

TSQLiteStatement& TSQLiteStatement::operator=(TSQLiteStatement&& pOther) noexcept {
  if (this != &pOther) {
    // Finalizes its own statement before taking over the other's.
    if (fHandle) sqlite3_finalize(fHandle);
    fHandle = std::exchange(pOther.fHandle, nullptr);
    fConnection = std::exchange(pOther.fConnection, nullptr);
  }
  return *this;
}

TSQLiteStatement::~TSQLiteStatement() {
  if (fHandle) sqlite3_finalize(fHandle);
}

// Raises for any result but SQLITE_OK; the bind calls go through here.
void TSQLiteStatement::Check(int pResult) {
  if (pResult != SQLITE_OK)
    throw ESQLiteException(TQORSQLiteDatabase::ErrorText(fConnection, SQL()));
}

// SQLITE_STATIC means SQLite does not copy the text. The bound buffer must therefore stay alive
// and unchanged until the statement has run or is rebound.
void TSQLiteStatement::BindText(int pIndex, std::string_view pText) {
  // A non-null pointer also for an empty text: an empty cell is '' and not NULL.
  Check(sqlite3_bind_text(fHandle, pIndex, pText.empty() ? "" : pText.data(),
                          static_cast<int>(pText.size()), SQLITE_STATIC));
}

void TSQLiteStatement::BindInt64(int pIndex, std::int64_t pValue) {
  Check(sqlite3_bind_int64(fHandle, pIndex, pValue));
}

void TSQLiteStatement::BindDouble(int pIndex, double pValue) {
  Check(sqlite3_bind_double(fHandle, pIndex, pValue));
}

void TSQLiteStatement::BindNull(int pIndex) { Check(sqlite3_bind_null(fHandle, pIndex)); }

// A row gives true and completion gives false. Any other result resets the statement and raises
// through Fail. Bindings stay for a later reset and step.
bool TSQLiteStatement::Step() {
  int result = sqlite3_step(fHandle);
  if (result == SQLITE_ROW) return true;
  if (result != SQLITE_DONE) Fail();
  return false;
}

// Only a constraint failure is absorbed: the statement is reset so it can be run again, and false
// comes back. Completion or a row gives true.
bool TSQLiteStatement::StepUnlessConstraint() {
  int result = sqlite3_step(fHandle);
  if (result == SQLITE_CONSTRAINT) {
    sqlite3_reset(fHandle);
    return false;
  }
  if (result != SQLITE_DONE && result != SQLITE_ROW) Fail();
  return true;
}

void TSQLiteStatement::Fail() {
  // The message must be read before the reset.
  std::string message = TQORSQLiteDatabase::ErrorText(fConnection, SQL());
  sqlite3_reset(fHandle);
  throw ESQLiteException(message);
}

int TSQLiteStatement::ColumnCount() const { return sqlite3_column_count(fHandle); }

std::int64_t TSQLiteStatement::ColumnInt64(int pColumn) const {
  return sqlite3_column_int64(fHandle, pColumn);
}

std::string TSQLiteStatement::ColumnText(int pColumn) const {
  // The length comes from sqlite3_column_bytes, so a text holding zero bytes is kept whole. A NULL
  // value gives the empty string.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(fHandle, pColumn));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(fHandle, pColumn)))
              : std::string();
}

void TSQLiteStatement::Reset() { sqlite3_reset(fHandle); }

// Counts the rows changed by the connection's most recent completed INSERT, UPDATE or DELETE, not
// by this statement alone.
std::int64_t TSQLiteStatement::Changes() const { return sqlite3_changes(fConnection); }

std::string TSQLiteStatement::SQL() const {
  const char* text = fHandle ? sqlite3_sql(fHandle) : nullptr;
  return text ? text : "";
}

// --- TQORSQLiteDatabase --------------------------------------------------------------------

TSQLiteConnection TQORSQLiteDatabase::ConnectToDatabase(const std::string& pPath,
                                                        bool pCreateIfNotExists,
                                                        bool pWaitWhenLocked) {
  // One thread at a time uses a connection (the row target hands it over under its own lock),
  // so SQLite's per-call locking is not needed.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;
  // The parent folder is only made when the file may be created, and a bare file name has none to
  // make.
  if (pCreateIfNotExists) {
    flags |= SQLITE_OPEN_CREATE;
    std::string folder = std::filesystem::path(pPath).parent_path().string();
    if (!folder.empty()) {
      if (auto code = platform::create_log_folder(folder); code != platform::kErrorSuccess)
        throw EOSError(code, folder);
    }
  }
  sqlite3* handle = nullptr;
  int result = sqlite3_open_v2(pPath.c_str(), &handle, flags, nullptr);
  // sqlite3_open_v2 can return a handle even on failure. Wrapping it first closes it when the
  // throw below unwinds.
  TSQLiteConnection connection(handle);  // owns the handle even when the open failed
  if (result != SQLITE_OK) {
    // Without a handle, the message comes from the result code alone.
    std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(result);
    throw ESQLiteException(message + ": " + pPath);
  }
  // With a busy timeout, a locked database is retried for kBusyTimeoutMs before SQLITE_BUSY is
  // returned.
  if (pWaitWhenLocked) sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  return connection;
}

void TQORSQLiteDatabase::CloseConnection(TSQLiteConnection& pConnection) noexcept {
  pConnection.Close();
}

void TQORSQLiteDatabase::ExecuteQuery(const std::string& pSQL,
                                      const TSQLiteConnection& pConnection) {
  // sqlite3_exec runs each statement in pSQL in turn, so several semicolon-separated statements
  // can go in one call.
  if (sqlite3_exec(pConnection.Handle(), pSQL.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    throw ESQLiteException(ErrorText(pConnection.Handle(), pSQL));
}

TSQLiteStatement TQORSQLiteDatabase::Prepare(const std::string& pSQL,
                                             const TSQLiteConnection& pConnection) {
  sqlite3_stmt* statement = nullptr;
  int result = sqlite3_prepare_v2(pConnection.Handle(), pSQL.c_str(), static_cast<int>(pSQL.size()),
                                  &statement, nullptr);
  // Wrapped before the check so that any statement handle returned is still finalized. Only the
  // first statement in pSQL is prepared.
  TSQLiteStatement owned(statement, pConnection.Handle());
  if (result != SQLITE_OK) throw ESQLiteException(ErrorText(pConnection.Handle(), pSQL));
  return owned;
}

bool TQORSQLiteDatabase::OpenQuery(const std::string& pSQL, const TSQLiteConnection& pConnection) {
  // True when the first step yields a row; the statement is finalized on return.
  return Prepare(pSQL, pConnection).Step();
}

std::string TQORSQLiteDatabase::GetSimpleSelectSQL(const std::string& pTable,
                                                   const std::string& pFields,
                                                   const std::string& pCondition) {
  std::string sql = "SELECT " + pFields + " FROM " + pTable;
  // An empty condition leaves out the WHERE clause.
  if (!pCondition.empty()) sql += " WHERE " + pCondition;
  return sql;
}

std::string TQORSQLiteDatabase::GetCreateIndexSQL(const std::string& pName,
                                                  const std::string& pTable,
                                                  const std::string& pColumns,
                                                  bool pRecreateIfExists) {
  std::string sql;
  // Example: ("INDEX_1", "IndexData", "FullPath" ASC, false) gives CREATE INDEX IF NOT EXISTS
  // INDEX_1 ON IndexData ("FullPath" ASC). With true, a DROP INDEX IF EXISTS comes first.
  if (pRecreateIfExists) sql = "DROP INDEX IF EXISTS " + pName + "; ";
  sql += "CREATE INDEX IF NOT EXISTS " + pName + " ON " + pTable + " (" + pColumns + "); ";
  return sql;
}

namespace {

std::string quote(std::string_view pText, char pQuote) {
  std::string quoted(1, pQuote);
  for (char c : pText) {
    // Each quote character is doubled: a"b quoted with '"' becomes "a""b".
    if (c == pQuote) quoted += pQuote;
    quoted += c;
  }
  quoted += pQuote;
  return quoted;
}

}  // namespace

std::string TQORSQLiteDatabase::QuoteIdentifier(std::string_view pName) {
  return quote(pName, '"');
}

std::string TQORSQLiteDatabase::QuoteString(std::string_view pText) { return quote(pText, '\''); }

std::string TQORSQLiteDatabase::ErrorText(sqlite3* pConnection, std::string_view pSQL) {
  // A null connection yields the fixed text "out of memory". The SQL, when given, is appended in
  // single quotes.
  std::string message = pConnection ? sqlite3_errmsg(pConnection) : "out of memory";
  if (!pSQL.empty()) message += " on sql: " + QuoteString(pSQL);
  return message;
}

}  // namespace qor::listing
