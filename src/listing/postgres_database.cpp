/*
 * Wraps libpq for the PostgreSQL side of the listing. TPGConnection connects from a URI with the
 * program's defaults, runs checked statements, and streams COPY input from a thread of its own
 * while the caller goes on. TPGResult owns each PGresult and frees it. After SendCopy, Await must
 * take the results before the connection is asked anything else; the next SendCopy calls Await
 * itself, while Execute and Close only join the sending thread. Every failure passes through Fail,
 * which records the SQLSTATE and throws EPostgresException with known secrets masked.
 */
#include "listing/postgres_database.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "listing/sqlite_database.hpp"
#include "platform/system.hpp"
#include "sysutils/connection_uri.hpp"
#include "sysutils/secret_mask.hpp"

namespace qor::listing {

namespace {

// libpq's messages span lines ("...failed: FATAL:  password authentication failed\n" or a
// hint indented by a tab): one line, single blanks.
std::string one_line(std::string_view pText) {
  std::string out;
  bool blank = false;
  for (char c : pText) {
    // Runs of whitespace collapse to one blank, and only between kept characters, so leading and
    // trailing ones vanish: "failed:\n\tFATAL:  x\n" becomes "failed: FATAL: x".
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Server notices ("table exists, skipping") would go straight to standard error.
void ignore_notice(void*, const char*) {}

}  // namespace

// --- TPGResult -----------------------------------------------------------------------------

TPGResult::TPGResult(TPGResult&& pOther) noexcept
    : fHandle(std::exchange(pOther.fHandle, nullptr)) {}

// The result held before is cleared first; otherwise it would leak when replaced.
TPGResult& TPGResult::operator=(TPGResult&& pOther) noexcept {
  if (this != &pOther) {
    if (fHandle) PQclear(fHandle);
    fHandle = std::exchange(pOther.fHandle, nullptr);
  }
  return *this;
}

TPGResult::~TPGResult() {
  if (fHandle) PQclear(fHandle);
}

int TPGResult::Rows() const { return fHandle ? PQntuples(fHandle) : 0; }

bool TPGResult::IsNull(int pRow, int pColumn) const {
  return PQgetisnull(fHandle, pRow, pColumn) != 0;
}

std::string TPGResult::Value(int pRow, int pColumn) const {
  return PQgetvalue(fHandle, pRow, pColumn);
}

// --- TPGConnection -------------------------------------------------------------------------

TPGConnection::TPGConnection(TPGConnection&& pOther) noexcept
    : fHandle(std::exchange(pOther.fHandle, nullptr)),
      fSender(std::move(pOther.fSender)),
      fName(std::move(pOther.fName)),
      fPendingSQL(std::move(pOther.fPendingSQL)),
      fErrorCode(std::move(pOther.fErrorCode)) {}

TPGConnection& TPGConnection::operator=(TPGConnection&& pOther) noexcept {
  if (this != &pOther) {
    Close();
    fHandle = std::exchange(pOther.fHandle, nullptr);
    fSender = std::move(pOther.fSender);
    fName = std::move(pOther.fName);
    fPendingSQL = std::move(pOther.fPendingSQL);
    fErrorCode = std::move(pOther.fErrorCode);
  }
  return *this;
}

// The URI's secrets are registered before anything can fail, so every message below can be masked.
TPGConnection TPGConnection::Connect(const std::string& pURI, const std::string& pName) {
  // libpq quotes what it cannot parse, the password as written included.
  sysutils::AddSecrets(sysutils::ConnectionSecrets(pURI));
  if (sysutils::HasUnencodedAt(pURI))
    throw EPostgresException("The user name or password of the connection URI " + pName +
                             " holds an \"@\": write it as %40");
  // Later entries override the URI's own parameters, earlier ones are overridden by them.
  std::vector<const char*> keywords{"fallback_application_name"};
  std::vector<const char*> values{"travanel"};
  // The built-in timeout is added only when PGCONNECT_TIMEOUT is unset, so the environment's value
  // is not overridden.
  if (!platform::environment_variable("PGCONNECT_TIMEOUT")) {
    keywords.push_back("connect_timeout");
    values.push_back(kConnectTimeoutSeconds);
  }
  // With expand_dbname set to 1, this value is parsed as the URI. Its parameters replace the
  // fallback name and timeout placed before it, while the client_encoding placed after it
  // overrides any the URI gives.
  keywords.push_back("dbname");
  values.push_back(pURI.c_str());
  keywords.push_back("client_encoding");
  values.push_back("UTF8");
  // PQconnectdbParams reads both arrays up to these null terminators.
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  TPGConnection connection;
  connection.fName = pName;
  connection.fHandle = PQconnectdbParams(keywords.data(), values.data(), 1);
  if (connection.fHandle == nullptr)
    throw EPostgresException("out of memory connecting to the database " + pName);
  // A handle that failed to connect still holds the reason, which is turned into one masked line.
  if (PQstatus(connection.fHandle) != CONNECTION_OK)
    throw EPostgresException(sysutils::MaskSecrets(one_line(PQerrorMessage(connection.fHandle))) +
                             " (database " + pName + ")");
  // The notices are dropped for as long as this connection lives.
  PQsetNoticeProcessor(connection.fHandle, ignore_notice, nullptr);
  return connection;
}

bool TPGConnection::Usable() const { return fHandle && PQstatus(fHandle) == CONNECTION_OK; }

bool TPGConnection::InTransaction() const {
  if (!fHandle) return false;
  auto status = PQtransactionStatus(fHandle);
  // PQTRANS_ACTIVE, a command still running, also counts, so Rollback is still tried then.
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void TPGConnection::Close() noexcept {
  // The sending thread uses fHandle, so it is joined before PQfinish frees the handle.
  JoinSender();
  if (fHandle) PQfinish(std::exchange(fHandle, nullptr));
}

TPGResult TPGConnection::Execute(const std::string& pSQL,
                                 const std::vector<std::string>& pParameters) {
  JoinSender();
  // PQexec accepts several statements separated by semicolons; Check sees the result PQexec
  // returns.
  if (pParameters.empty()) return Check(TPGResult(PQexec(fHandle, pSQL.c_str())), pSQL);
  std::vector<const char*> values;
  values.reserve(pParameters.size());
  for (const auto& parameter : pParameters) values.push_back(parameter.c_str());
  // Null types and formats mean every parameter is sent as text and its type is inferred by the
  // server.
  return Check(TPGResult(PQexecParams(fHandle, pSQL.c_str(), static_cast<int>(values.size()),
                                      nullptr, values.data(), nullptr, nullptr, 0)),
               pSQL);
}

void TPGConnection::SendCopy(const std::string& pSQL, std::string_view pData) {
  Await();
  if (PQsendQuery(fHandle, pSQL.c_str()) != 1) Fail(nullptr, pSQL);
  fPendingSQL = pSQL;
  // The server's go-ahead for the COPY.
  TPGResult start(PQgetResult(fHandle));
  // On a refused COPY the remaining results are drained, so the connection can take the next
  // command before Fail throws.
  if (PQresultStatus(start.Handle()) != PGRES_COPY_IN) {
    for (PGresult* rest = PQgetResult(fHandle); rest; rest = PQgetResult(fHandle)) PQclear(rest);
    fPendingSQL.clear();
    Fail(start.Handle(), pSQL);
  }
  // The data goes out from a thread of its own, as fast as the server reads it, while the
  // caller gathers the next; a failure to send shows in the results Await takes.
  fSender = std::thread([handle = fHandle, pData] {
    // Each chunk is 1 MiB, which fits the int length that PQputCopyData takes.
    constexpr std::size_t kChunk = 1 << 20;  // libpq takes an int length
    bool sent = true;
    for (std::size_t pos = 0; pos < pData.size() && sent; pos += kChunk) {
      std::size_t size = std::min(kChunk, pData.size() - pos);
      sent = PQputCopyData(handle, pData.data() + pos, static_cast<int>(size)) == 1;
    }
    // Ending with an error text makes the server abort the COPY, so Await reports a failed send as
    // a failed statement.
    PQputCopyEnd(handle, sent ? nullptr : "the data could not be sent");
  });
}

void TPGConnection::JoinSender() noexcept {
  if (fSender.joinable()) fSender.join();
}

void TPGConnection::Await() {
  JoinSender();
  if (fPendingSQL.empty()) return;
  // The pending text is taken out before any throw, so a failure leaves nothing pending for the
  // next Await.
  const std::string sql = std::move(fPendingSQL);
  fPendingSQL.clear();
  // One result per statement, then the end; the first failure is the one told.
  std::optional<TPGResult> failed;
  for (PGresult* result = PQgetResult(fHandle); result; result = PQgetResult(fHandle)) {
    TPGResult owned(result);
    auto status = PQresultStatus(result);
    if (!failed && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      failed = std::move(owned);
    // A COPY left open would answer forever.
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT) break;
  }
  if (failed) Fail(failed->Handle(), sql);
  // A lost connection fails the wait even when every result received was good.
  if (PQstatus(fHandle) != CONNECTION_OK) Fail(nullptr, sql);
}

void TPGConnection::Rollback() noexcept {
  JoinSender();
  // ROLLBACK is sent only on a usable connection that has a transaction open.
  if (!Usable() || !InTransaction()) return;
  PGresult* result = PQexec(fHandle, "ROLLBACK");
  if (result) PQclear(result);
}

TPGResult TPGConnection::Check(TPGResult pResult, std::string_view pSQL) {
  // A null result, for example when memory ran out, is treated as a fatal error.
  auto status = pResult.Handle() ? PQresultStatus(pResult.Handle()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(pResult.Handle(), pSQL);
  return pResult;
}

void TPGConnection::Fail(const PGresult* pResult, std::string_view pSQL) {
  // The SQLSTATE is kept before throwing, so callers can read ErrorCode() in their handler.
  const char* code = pResult ? PQresultErrorField(pResult, PG_DIAG_SQLSTATE) : nullptr;
  fErrorCode = code ? code : "";
  // The server's own message when it sent one, else libpq's (a lost connection).
  const char* primary = pResult ? PQresultErrorField(pResult, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string message;
  if (primary) {
    message = primary;
    if (const char* detail = PQresultErrorField(pResult, PG_DIAG_MESSAGE_DETAIL))
      message += std::string(" (") + detail + ")";
  } else {
    // The message comes from the result's text when it has some, else from the connection's (a
    // lost server); if both are empty, a fixed text is used.
    message = one_line(pResult && *PQresultErrorMessage(pResult) ? PQresultErrorMessage(pResult)
                                                                 : PQerrorMessage(fHandle));
    if (message.empty()) message = "the database server did not answer";
    message += " (database " + fName + ")";
  }
  // The statement is appended as a quoted string literal, so its own quotes are doubled in the
  // message.
  if (!pSQL.empty()) message += " on sql: " + TQORSQLiteDatabase::QuoteString(pSQL);
  throw EPostgresException(sysutils::MaskSecrets(message));
}

}  // namespace qor::listing
