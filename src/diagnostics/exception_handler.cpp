/*
 * Decides which exceptions become error reports and tracks the process exit code.
 * DefaultExceptionHandler swallows cancellations, reports OS errors and a fixed list of class
 * names, and returns false for anything else, so HandleDefaultExceptions rethrows those unchanged.
 * HandleUncaughtException is the last stop for errors leaving main and uses a temporary console
 * handler when no registered one shows errors. The exit code and the first resource-shortage code
 * are atomics that main reads at the end.
 */
#include "diagnostics/exception_handler.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string_view>

#include "diagnostics/common_message_manager.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/console_message_handler.hpp"
#include "platform/errors.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::diagnostics {
namespace {

constexpr platform::ErrorCode kErrorCancelled = 1223;
constexpr platform::ErrorCode kCopyEngineUserCancelled = 0x80270000;
constexpr platform::ErrorCode kCopyEngineCancelled = 0x80270001;

std::atomic<int> g_exit_code{0};
std::atomic<int> g_resource_shortage{0};

// Stream, archive, OS, OLE, printer and file-not-found errors are reported; other kinds
// are programming errors that the caller re-raises.
bool is_reported_kind(const std::exception& pException) {
  if (dynamic_cast<const EOSError*>(&pException) != nullptr) return true;
  // Other kinds match by exact class_name of a qor::Exception, while EOSError above matches by
  // type and so includes its subclasses.
  static constexpr std::string_view kKinds[] = {
      "EStreamError", "EFCreateError", "EFOpenError", "EReadError",
      "EWriteError",  "EZipException", "EZipError",   "EOleError",
      "EOleSysError", "EOleException", "EPrinter",    "EFileNotFoundException"};
  const auto* own = dynamic_cast<const qor::Exception*>(&pException);
  if (own == nullptr) return false;
  std::string_view name = own->class_name();
  return std::find(std::begin(kKinds), std::end(kKinds), name) != std::end(kKinds);
}

std::string trim(std::string pText) {
  // Any character code up to 32 counts as blank, so spaces, tabs and CRLF are cut from both ends.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!pText.empty() && blank(pText.back())) pText.pop_back();
  std::size_t start = 0;
  while (start < pText.size() && blank(pText[start])) ++start;
  return pText.substr(start);
}

// Whether a registered console handler shows errors.
bool console_takes_errors() {
  for (const auto& handler : TMessageManager::GetInstance()->Handlers()) {
    if (std::dynamic_pointer_cast<IConsoleMessageHandler>(handler) == nullptr) continue;
    TMessageLevel level = handler->GetMessageLevel();
    // mlSilent is 0 and the levels grow toward mlDebug, so a handler set anywhere from mlError to
    // mlDebug displays errors.
    if (level != TMessageLevel::mlSilent && level >= TMessageLevel::mlError) return true;
  }
  return false;
}

}  // namespace

bool TExceptionHandler::DefaultExceptionHandler(const std::exception& pException,
                                                const std::string& pAdditionalText,
                                                TMessageLevel pMessageLevel) {
  const auto* os_error = dynamic_cast<const EOSError*>(&pException);
  if (os_error != nullptr) {
    platform::ErrorCode code = os_error->error_code();
    // Cancellations end here: true, with no message and the exit code unchanged.
    if (code == kErrorCancelled || code == kCopyEngineUserCancelled || code == kCopyEngineCancelled)
      return true;
  }
  if (!is_reported_kind(pException)) return false;
  const std::string message = pException.what();
  // With no text at all the caller gets false and re-raises.
  if (message.empty() && pAdditionalText.empty()) return false;
  if (pMessageLevel == TMessageLevel::mlSilent) {
    // An empty first message would only print a bare line end.
    if (!pAdditionalText.empty()) TCommonMessageManager::WriteError(pAdditionalText, "");
    TCommonMessageManager::WriteError(pException, "");
  } else {
    // Handlers get the error through Write at mlDebug, while the console gets a line directly:
    // "Copy failed" and "Access denied" become "Copy failed\r\nAccess denied (Chosen: Close)".
    TMessageManager::Write(pAdditionalText, pException, "");
    std::string text = pAdditionalText.empty() ? message : pAdditionalText + "\r\n" + message;
    text = trim(text + " (Chosen: Close)");
    TConsole::WriteError(sysutils::VisibleText(text, true) + "\r\n");
  }
  // An OS error's own code becomes the exit code; every other reported kind ends with 1.
  SetExitCode(os_error != nullptr ? static_cast<int>(os_error->error_code()) : 1);
  return true;
}

bool TExceptionHandler::HandleDefaultExceptions(const std::function<void()>& pProc,
                                                const std::string& pAdditionalText,
                                                TMessageLevel pMessageLevel) {
  try {
    pProc();
    return false;
  } catch (const std::exception& e) {
    if (DefaultExceptionHandler(e, pAdditionalText, pMessageLevel)) return true;
    // Rethrows the original object with its dynamic type; exceptions not derived from
    // std::exception never reach this catch.
    throw;
  }
}

int TExceptionHandler::HandleUncaughtException(std::exception_ptr pException) {
  std::string message = "Unknown error";
  std::string exception_text;
  try {
    // A null pointer skips the rethrow and is reported as "Unknown error".
    if (pException) std::rethrow_exception(pException);
  } catch (const EAbort&) {
    // The silent abort: whoever raised it has told the user why.
    SetExitCode(1);
    return 1;
  } catch (const std::exception& e) {
    message = e.what();
    exception_text = TCommonMessageManager::GetExceptionText(&e);
  } catch (...) {
    // Not an exception class: nothing more to tell.
  }
  if (message.empty()) message = exception_text.empty() ? "Unknown error" : exception_text;
  // Checked before writing, so the fallback below runs only when no registered console handler
  // printed the error.
  const bool shown = console_takes_errors();
  auto manager = TMessageManager::GetInstance();
  manager->WriteToHandlers(message, exception_text, TMessageLevel::mlError, "");
  if (!shown) {
    // Before the console handler is registered an uncaught error must still be seen.
    TConsoleMessageHandler fallback;
    fallback.SetMessageLevel(TMessageLevel::mlError);
    fallback.Write(message, exception_text,
                   TMessageLevel::mlError, "");
  }
  SetExitCode(1);
  return 1;
}

int TExceptionHandler::ExitCode() { return g_exit_code.load(); }

void TExceptionHandler::SetExitCode(int pExitCode) { g_exit_code.store(pExitCode); }

void TExceptionHandler::NoteIfResourceShortage(int pErrorCode) {
  if (pErrorCode != static_cast<int>(platform::kErrorTooManyOpenFiles) &&
      pErrorCode != static_cast<int>(platform::kErrorNotEnoughMemory))
    return;
  int none = 0;
  // Replaces only a stored 0, so the first shortage code is kept, even across threads.
  g_resource_shortage.compare_exchange_strong(none, pErrorCode);
}

int TExceptionHandler::ResourceShortage() { return g_resource_shortage.load(); }

}  // namespace qor::diagnostics
