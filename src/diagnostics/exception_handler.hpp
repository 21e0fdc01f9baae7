#pragma once
// Turns caught exceptions into messages and into the process exit code.
#include <exception>
#include <functional>
#include <string>

#include "diagnostics/message_level.hpp"

namespace qor::diagnostics {

class TExceptionHandler {
 public:
  TExceptionHandler() = delete;

  // Reports OS and stream kinds of errors (cancellations are swallowed silently) and sets
  // the process exit code; false for other kinds, which the caller re-raises.
  static bool DefaultExceptionHandler(const std::exception& pException,
                                      const std::string& pAdditionalText = "",
                                      TMessageLevel pMessageLevel = TMessageLevel::mlSilent);
  // Runs pProc; true when it raised an exception that DefaultExceptionHandler handled.
  static bool HandleDefaultExceptions(const std::function<void()>& pProc,
                                      const std::string& pAdditionalText = "",
                                      TMessageLevel pMessageLevel = TMessageLevel::mlSilent);

  // The handler for errors that leave main: reports the error on standard error (through
  // the message manager, and straight to the console when no console handler takes
  // errors) and returns 1, the exit code to end with.
  static int HandleUncaughtException(std::exception_ptr pException);

  // The process exit code that handlers set; main ends with it.
  static int ExitCode();
  static void SetExitCode(int pExitCode);
  // An item error for want of a resource (open files, memory) leaves its row incomplete, so
  // such a run never ends as a success: the first such error code is kept (other codes are
  // ignored) and main ends with it when nothing else failed.
  static void NoteIfResourceShortage(int pErrorCode);
  static int ResourceShortage();
};

}  // namespace qor::diagnostics
