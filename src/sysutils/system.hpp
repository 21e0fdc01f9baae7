#pragma once
// Questions about the running system and small process-wide services: the minimum-version
// check, the tick count, access-denied codes, environment expansion, the waiting loop
// that keeps the main thread's posted calls running, and the executable's path.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors.hpp"
#include "platform/system.hpp"

namespace qor::sysutils {

class TSystem {
 public:
  TSystem() = delete;

  // What Delay does with pending window messages; a console program has none, so every
  // mode only runs the posted calls.
  enum class TProcessMessages : std::uint8_t {
    pmNoMessages = 0,
    pmPaintMessages,
    pmAllMessages,
    pmDialogMessages,
    pmDefault,
  };

  // Empty on a supported system; otherwise the reason, for the caller to report before it
  // stops the run.
  static std::string UnsupportedOSNotice();
  static bool IsWindowsServer();
  // The unsupported-system message for a product and system name.
  static std::string UnsupportedOSMessage(const std::string& pProductName,
                                          const std::string& pOSName);

  // Milliseconds since the system started; never wraps.
  static std::uint64_t TickCount();
  // 5, 53, 64, 65, 1326 and 1920.
  static bool IsAccessDeniedError(platform::ErrorCode pErrorCode);

  // Environment variables (%NAME%), then %DATE% (yyyy-mm-dd), %TIME% (hh-nn-ss) and
  // %MYDOCUMENTS%, the placeholders matched in any case.
  static std::string ExpandEnvironmentStrings(std::string_view pString);

  // Waits at least pMilliseconds; on the main thread the calls other threads posted to it
  // run every 5 ms meanwhile.
  static void Delay(std::uint32_t pMilliseconds,
                    TProcessMessages pProcessMessages = TProcessMessages::pmDefault);

  // Full path of the program's executable ("" when unknown) and its folder with a
  // trailing delimiter.
  static std::string GetExecutingFile();
  static std::string GetExecutingDir();

  // Raises the open-files soft limit to the hard limit; false when that failed.
  static bool RaiseOpenFileLimit();
};

}  // namespace qor::sysutils
