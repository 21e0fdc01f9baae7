#include "diagnostics/console.hpp"

#include <cstdlib>
#include <string>

#include "platform/console.hpp"
#include "sysutils/command_line.hpp"
#include "sysutils/main_thread.hpp"
#include "sysutils/secret_mask.hpp"
#include "sysutils/visible_text.hpp"

namespace qor::diagnostics {
namespace {

constexpr std::size_t kOutputBufferSize = 64 * 1024;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kDefaultColumns = 80;
// Back to the line start, and clear to its end.
constexpr std::string_view kEraseLine = "\r\x1b[K";

// Touched only on the main thread.
struct ConsoleState {
  bool fStreamsPrepared = false;
  bool fStdOutRedirected = false;
  bool fStdErrRedirected = false;
  bool fStatusShown = false;
  // The mark goes out before a stream's first byte: a stream that gets nothing stays empty.
  bool fOutMarkDue = false;
  bool fErrMarkDue = false;
  // Both streams write to one file (2>&1): one mark at its start, not two.
  bool fSharedFile = false;
  std::string fOutput;
  platform::ErrorCode fOutputError = platform::kErrorSuccess;
};

ConsoleState& state() {
  static ConsoleState s;
  return s;
}

std::string trim_system_text(std::string pText) {
  while (!pText.empty() && (static_cast<unsigned char>(pText.back()) <= 32 || pText.back() == '.'))
    pText.pop_back();
  return pText;
}

}  // namespace

void TConsole::Write(std::string_view pMessage) { WriteConsole(TConsoleType::StdOutput, pMessage); }

void TConsole::WriteError(std::string_view pMessage) {
  // Also the lines that bypass the message manager (an uncaught error's) show no secret.
  std::string line = sysutils::MaskSecrets(pMessage);
  line += "\r\n";
  WriteConsole(TConsoleType::StdError, line);
}

std::string TConsole::ErrorLine(platform::ErrorCode pErrorCode, std::string_view pPath) {
  std::string line = trim_system_text(platform::error_text(pErrorCode));
  line += ". Path: \"";
  line += sysutils::VisibleText(pPath);
  line += "\"  (Error Code ";
  line += std::to_string(pErrorCode);
  line += ")";
  return line;
}

void TConsole::WriteError(platform::ErrorCode pErrorCode, std::string_view pPath) {
  WriteError(ErrorLine(pErrorCode, pPath));
}

bool TConsole::IsOutputRedirected() {
  return !platform::stream_is_console(platform::TStdStream::Output);
}

bool TConsole::IsErrorConsole() { return platform::stream_is_console(platform::TStdStream::Error); }

std::size_t TConsole::ErrorConsoleColumns() {
  std::size_t columns = platform::console_columns(platform::TStdStream::Error);
  return columns > 0 ? columns : kDefaultColumns;
}

void TConsole::ShowStatus(std::string_view pLine) {
  if (!sysutils::IsMainThread()) return;
  PrepareStreams();
  auto& s = state();
  if (s.fStdErrRedirected) return;
  std::string text = "\r";
  text += pLine;
  text += "\x1b[K";
  (void)platform::write_stream(platform::TStdStream::Error, text);
  s.fStatusShown = true;
}

void TConsole::ClearStatus() {
  auto& s = state();
  if (!s.fStatusShown || !sysutils::IsMainThread()) return;
  s.fStatusShown = false;
  (void)platform::write_stream(platform::TStdStream::Error, kEraseLine);
}

void TConsole::Flush() {
  if (sysutils::IsMainThread()) FlushOutput();
}

int TConsole::Finish(int pExitCode) {
  if (sysutils::IsMainThread()) {
    sysutils::DrainMainThreadQueue();
    FlushOutput();
    ClearStatus();
  }
  platform::ErrorCode failed = state().fOutputError;
  return failed != platform::kErrorSuccess ? static_cast<int>(failed) : pExitCode;
}

platform::ErrorCode TConsole::OutputError() { return state().fOutputError; }

void TConsole::WriteConsole(TConsoleType pConsoleType, std::string_view pMessage) {
  if (!sysutils::IsMainThread()) {
    // Only the main thread touches the streams; the caller does not wait.
    sysutils::PostToMainThread([pConsoleType, message = std::string(pMessage)] {
      WriteOnMainThread(pConsoleType, message);
    });
    return;
  }
  WriteOnMainThread(pConsoleType, pMessage);
}

void TConsole::WriteOnMainThread(TConsoleType pConsoleType, std::string_view pMessage) {
  PrepareStreams();
  auto& s = state();
  if (pMessage.empty()) return;
  // Text for a terminal starts where the status line was, not behind it.
  if (pConsoleType == TConsoleType::StdError || !s.fStdOutRedirected) ClearStatus();
  if (pConsoleType == TConsoleType::StdOutput) {
    if (s.fOutMarkDue) {
      s.fOutput += kUtf8Bom;
      s.fOutMarkDue = false;
      if (s.fSharedFile) s.fErrMarkDue = false;
    }
    s.fOutput += pMessage;
    // A console shows each message at once; redirected output goes out in large blocks.
    if (!s.fStdOutRedirected || s.fOutput.size() >= kOutputBufferSize) FlushOutput();
    return;
  }
  // Rows written before this message must come first when both streams share a file.
  FlushOutput();
  if (s.fErrMarkDue) {
    s.fErrMarkDue = false;
    if (s.fSharedFile) s.fOutMarkDue = false;
    (void)platform::write_stream(platform::TStdStream::Error, kUtf8Bom);
  }
  if (s.fStdOutRedirected && !s.fStdErrRedirected) {
    std::string red = "\x1b[91m";
    red += pMessage;
    red += "\x1b[0m";
    (void)platform::write_stream(platform::TStdStream::Error, red);
  } else {
    // Nowhere left to report a failure of standard error itself.
    (void)platform::write_stream(platform::TStdStream::Error, pMessage);
  }
}

void TConsole::PrepareStreams() {
  auto& s = state();
  if (s.fStreamsPrepared) return;
  s.fStreamsPrepared = true;
  platform::ignore_broken_pipe_signal();
  s.fStdOutRedirected = !platform::stream_is_console(platform::TStdStream::Output);
  s.fStdErrRedirected = !platform::stream_is_console(platform::TStdStream::Error);
  s.fOutput.reserve(kOutputBufferSize);
  sysutils::AddDrainHook([] { FlushOutput(); });
  // Exit paths that bypass Finish still get the buffered rows out and the terminal clean.
  std::atexit([] {
    FlushOutput();
    ClearStatus();
  });
  const bool with_bom = !sysutils::HasSwitch("NOUTF8BOM");
  s.fOutMarkDue = s.fStdOutRedirected && with_bom;
  s.fErrMarkDue = s.fStdErrRedirected && with_bom;
  s.fSharedFile = s.fStdOutRedirected && s.fStdErrRedirected && platform::streams_share_file();
}

void TConsole::FlushOutput() {
  auto& s = state();
  if (s.fOutput.empty()) return;
  auto written = platform::write_stream(platform::TStdStream::Output, s.fOutput);
  s.fOutput.clear();
  if (!written) OutputFailed(written.error());
}

void TConsole::OutputFailed(platform::ErrorCode pCode) {
  // The reader went away (travanel ... | head): nothing more is wanted, that is success.
  if (pCode == platform::kErrorBrokenPipe) {
    ClearStatus();
    platform::exit_process_now(0);
  }
  auto& s = state();
  if (s.fOutputError == platform::kErrorSuccess) s.fOutputError = pCode;
  std::string target = platform::stream_target(platform::TStdStream::Output);
  WriteError(pCode, target.empty() ? "standard output" : target);
  // Going on would lose every further row; the exit code tells the failure.
  platform::exit_process_now(static_cast<int>(pCode));
}

}  // namespace qor::diagnostics
