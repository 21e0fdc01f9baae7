#pragma once
// The only writer of the standard streams. Callers pass text (UTF-8) and pick the stream;
// redirection, the byte-order mark, colouring and thread hand-over are decided here.
//
// Standard output is buffered (64 KiB) and flushed before anything goes to standard error,
// whenever the main thread drains its queue of posted calls, and by Finish at exit, so that
// rows and messages keep their order when both streams go to one file.
//
// A terminal on standard error can carry one status line (the progress of a long run). It is
// redrawn in place and erased before anything else is written to a terminal, so messages
// never run into it and nothing of it reaches a file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors.hpp"

namespace qor::diagnostics {

class TConsole {
 public:
  TConsole() = delete;

  // Writes the text to standard output as given; callers put "\r\n" where a line ends.
  static void Write(std::string_view pMessage);
  // Writes the text and "\r\n" to standard error.
  static void WriteError(std::string_view pMessage);
  // Writes "<system text>. Path: "<path>"  (Error Code <n>)" to standard error.
  static void WriteError(platform::ErrorCode pErrorCode, std::string_view pPath);
  // The error line that WriteError(code, path) writes, without the line end.
  static std::string ErrorLine(platform::ErrorCode pErrorCode, std::string_view pPath);

  static bool IsOutputRedirected();
  // True when standard error is a terminal.
  static bool IsErrorConsole();
  // The width of the terminal on standard error, 80 when it does not tell.
  static std::size_t ErrorConsoleColumns();

  // Draws the status line over the previous one, on standard error when it is a terminal;
  // the text must fit the width and hold no control characters. Main thread only (calls from
  // other threads are ignored).
  static void ShowStatus(std::string_view pLine);
  // Erases the status line, if one is shown.
  static void ClearStatus();

  // Writes out buffered standard output (main thread only; other threads are ignored).
  static void Flush();

  // Called by main at exit: runs pending posted writes, flushes, and returns the exit code
  // to end with: pExitCode, or the error code of a failed write to standard output.
  static int Finish(int pExitCode);

  // The Windows code of the first failed write to standard output, 0 when none failed.
  static platform::ErrorCode OutputError();

 private:
  enum class TConsoleType : std::int8_t { StdOutput = -11, StdError = -12 };
  static void WriteConsole(TConsoleType pConsoleType, std::string_view pMessage);
  static void WriteOnMainThread(TConsoleType pConsoleType, std::string_view pMessage);
  static void PrepareStreams();
  static void FlushOutput();
  static void OutputFailed(platform::ErrorCode pCode);
};

}  // namespace qor::diagnostics
