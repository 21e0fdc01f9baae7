#pragma once
// The program's exception classes. Errors are values at the OS boundary and exceptions
// above it; `class_name()` is what "Caught Error %s: ..." reports.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/errors.hpp"
#include "sysutils/visible_text.hpp"

namespace qor {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& pMessage) : std::runtime_error(pMessage) {}
  virtual const char* class_name() const noexcept { return "Exception"; }
  std::string message() const { return what(); }
};

#define QOR_EXCEPTION_CLASS(Name, Base)                                      \
  class Name : public Base {                                                 \
   public:                                                                   \
    using Base::Base;                                                        \
    const char* class_name() const noexcept override { return #Name; }       \
  }

QOR_EXCEPTION_CLASS(ENotSupportedException, Exception);
QOR_EXCEPTION_CLASS(EConvertError, Exception);
QOR_EXCEPTION_CLASS(ETestException, Exception);
QOR_EXCEPTION_CLASS(EInvalidOperation, Exception);
// An enum value outside its type's range.
QOR_EXCEPTION_CLASS(EUnknownEnumException, Exception);
// A value that has no counterpart in the requested type.
QOR_EXCEPTION_CLASS(EUnknownValueException, Exception);
// A silent abort: the message was shown already; the process ends with exit code 1 and
// writes nothing more.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  const char* class_name() const noexcept override { return "EAbort"; }
};

class ENotImplemented : public Exception {
 public:
  ENotImplemented() : Exception("Not implemented.") {}
  explicit ENotImplemented(const std::string& pMessage) : Exception(pMessage) {}
  const char* class_name() const noexcept override { return "ENotImplemented"; }
};

class EInvalidArgumentValue : public Exception {
 public:
  // "The parameter NAME was invalid: "VALUE"" (plus an optional remark appended verbatim).
  EInvalidArgumentValue(const std::string& pName, const std::string& pValue,
                        const std::string& pSuffix = "")
      : Exception("The parameter " + pName + " was invalid: \"" + pValue + "\"" + pSuffix) {}
  // "The parameter NAME must not be empty."
  static EInvalidArgumentValue empty(const std::string& pName) {
    return EInvalidArgumentValue(Raw{}, "The parameter " + pName + " must not be empty.");
  }
  // A free text message.
  static EInvalidArgumentValue with_message(const std::string& pMessage) {
    return EInvalidArgumentValue(Raw{}, pMessage);
  }
  const char* class_name() const noexcept override { return "EInvalidArgumentValue"; }

 private:
  struct Raw {};
  EInvalidArgumentValue(Raw, const std::string& pMessage) : Exception(pMessage) {}
};

// An operating-system failure with its Windows error code. Message: optional prefix and a
// blank, the system text without trailing blanks and full stops, and ": " plus the path.
class EOSError : public Exception {
 public:
  explicit EOSError(platform::ErrorCode pCode, const std::string& pPath = "",
                    const std::string& pPrefix = "")
      : Exception(compose(pCode, pPath, pPrefix)), fErrorCode(pCode) {}
  // An explicit message, used as it is.
  static EOSError with_message(platform::ErrorCode pCode, const std::string& pMessage) {
    return EOSError(pCode, pMessage, Raw{});
  }
  platform::ErrorCode error_code() const noexcept { return fErrorCode; }
  const char* class_name() const noexcept override { return "EOSError"; }

  static std::string system_text(platform::ErrorCode pCode) {
    std::string text = platform::error_text(pCode);
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    return text;
  }

 private:
  struct Raw {};
  EOSError(platform::ErrorCode pCode, const std::string& pMessage, Raw)
      : Exception(pMessage), fErrorCode(pCode) {}
  static std::string compose(platform::ErrorCode pCode, const std::string& pPath,
                             const std::string& pPrefix) {
    std::string message = pPrefix.empty() ? "" : pPrefix + " ";
    message += system_text(pCode);
    if (!pPath.empty()) message += ": " + sysutils::VisibleText(pPath);
    return message;
  }
  platform::ErrorCode fErrorCode;
};

class ECommandLineParserException : public Exception {
 public:
  using Exception::Exception;
  const char* class_name() const noexcept override { return "ECommandLineParserException"; }
};

class ECommandLineParserCriticalException : public ECommandLineParserException {
 public:
  explicit ECommandLineParserCriticalException(const std::string& pMessage,
                                               std::int32_t pExitCode = 0)
      : ECommandLineParserException(pMessage), fExitCode(pExitCode) {}
  std::int32_t exit_code() const noexcept { return fExitCode; }
  const char* class_name() const noexcept override {
    return "ECommandLineParserCriticalException";
  }

 private:
  std::int32_t fExitCode;
};

}  // namespace qor
