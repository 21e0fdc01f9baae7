#pragma once
// Access to a PostgreSQL server through libpq: connecting with a connection URI, running
// statements, sending COPY data, and the owners of connections and results. Values travel
// as parameters or COPY data; only program-built text (names quoted as identifiers) ever
// becomes SQL.
#include <libpq-fe.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sysutils/exceptions.hpp"

namespace qor::listing {

// A connection or statement the server or libpq refused. The message is libpq's text on one
// line, followed by " on sql: " and the quoted statement when there is one.
QOR_EXCEPTION_CLASS(EPostgresException, Exception);

// Owns a result.
class TPGResult {
 public:
  TPGResult() = default;
  explicit TPGResult(PGresult* pHandle) : fHandle(pHandle) {}
  TPGResult(TPGResult&& pOther) noexcept;
  TPGResult& operator=(TPGResult&& pOther) noexcept;
  TPGResult(const TPGResult&) = delete;
  TPGResult& operator=(const TPGResult&) = delete;
  ~TPGResult();

  PGresult* Handle() const { return fHandle; }
  int Rows() const;
  bool IsNull(int pRow, int pColumn) const;
  // The text of a cell; "" for NULL.
  std::string Value(int pRow, int pColumn) const;

 private:
  PGresult* fHandle = nullptr;
};

// Owns an open connection; used by one thread at a time.
class TPGConnection {
 public:
  static constexpr const char* kConnectTimeoutSeconds = "10";

  TPGConnection() = default;
  TPGConnection(TPGConnection&& pOther) noexcept;
  TPGConnection& operator=(TPGConnection&& pOther) noexcept;
  TPGConnection(const TPGConnection&) = delete;
  TPGConnection& operator=(const TPGConnection&) = delete;
  ~TPGConnection() { Close(); }

  // Connects with a libpq connection URI; the password comes from the URI, libpq's
  // environment variables or its password file. Text travels as UTF-8; without a timeout
  // of its own (URI or PGCONNECT_TIMEOUT) a server that does not answer is given up after
  // kConnectTimeoutSeconds. pName names the target in messages (its password masked).
  static TPGConnection Connect(const std::string& pURI, const std::string& pName);

  explicit operator bool() const { return fHandle != nullptr; }
  // False once the connection is lost.
  bool Usable() const;
  bool InTransaction() const;
  void Close() noexcept;

  // Runs one statement with text parameters ($1, $2, ...); raises EPostgresException.
  TPGResult Execute(const std::string& pSQL, const std::vector<std::string>& pParameters = {});
  // Sends statements (no parameters), the first a "COPY ... FROM STDIN" with pData as its
  // whole input, and returns while the data goes out from a thread of the connection and
  // the server runs the statements; Await takes their results. Several statements are one
  // transaction. One sending at a time: the one before is awaited first. pData must stay
  // until then, and nothing else may be asked of the connection meanwhile.
  void SendCopy(const std::string& pSQL, std::string_view pData);
  // Waits for what was sent last, if anything; raises EPostgresException when a statement
  // failed.
  void Await();
  // The SQLSTATE of the last failure ("23505"), "" when the server sent none.
  const std::string& ErrorCode() const { return fErrorCode; }
  // Undoes an open transaction; errors are ignored (the connection may be gone).
  void Rollback() noexcept;

 private:
  // The result of a command, checked: raises with the statement's text on failure.
  TPGResult Check(TPGResult pResult, std::string_view pSQL);
  [[noreturn]] void Fail(const PGresult* pResult, std::string_view pSQL);

  // Waits until the sending thread has passed on the data (or failed).
  void JoinSender() noexcept;

  PGconn* fHandle = nullptr;
  std::thread fSender;  // sends the COPY data of the last SendCopy
  std::string fName;
  std::string fPendingSQL;  // sent and not yet awaited
  std::string fErrorCode;
};

}  // namespace qor::listing
