#pragma once
// The generic debug log: with DEBUGLOG or DEBUGMODE on the command line, trace lines of the
// whole program go through the message manager at mlDebug into an appended log file.
#include <atomic>
#include <exception>
#include <memory>
#include <string>

#include "diagnostics/file_message_handler.hpp"

namespace qor::diagnostics {

class TDebug {
 public:
  TDebug() = delete;

  // Reads DEBUGLOG / DEBUGMODE from the recorded command line. main calls it right after
  // recording the arguments; a first DebugEnabled() before that reads them itself.
  static void InitFromCommandLine();
  static bool DebugEnabled();

  // One trace line, indented; pIndentChange > 0 indents this line deeper, < 0 the next.
  static void Log(const std::string& pText, int pIndentChange = 0);
  static void LogException(const std::string& pText, const std::exception* pException,
                           int pIndentChange = 0);
  // Creates and registers the log file handler once.
  static void EnsureInitialized();
  // Writes "Debug Log Terminated" and silences the handler (main calls it at exit).
  static void Terminate();

  static int Indent();
  static std::shared_ptr<IFileMessageHandler> DebugHandler();

  // The log file for a DEBUGLOG/DEBUGMODE value (empty: the default under the desktop).
  static std::string LogFilePathFor(const std::string& pValue);
  static std::string DefaultLogFilePath();
  // "Travanel-V<version>-DebugLog.txt".
  static std::string LogFileName();

  // The product name used in log file names and the title line ("Travanel" by default;
  // the executable's name when set empty).
  static void SetProductName(const std::string& pProductName);
  static std::string ProductName();

  // For tests: forget the handler and set the flag.
  static void ResetForTesting(bool pEnabled);

 private:
  static std::string SwitchValue();
};

}  // namespace qor::diagnostics
