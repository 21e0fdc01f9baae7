/*
 * Keeps one process-wide debug log. state() holds the file handler, the product name and a cached
 * default path under one mutex, while the indent and the terminated flag are atomics outside it.
 * EnsureInitialized creates the handler on the first Log, points it at the path from the DEBUGLOG
 * or DEBUGMODE value, and registers it with the message manager, so trace lines reach the file
 * through TCommonMessageManager::WriteDebug. Terminate writes a last line, sets the flag that
 * stops later lines, and deregisters the handler. The lock is never held while logging or while
 * calling ProductName, because std::mutex is not recursive.
 */
#include "diagnostics/debug.hpp"

#include <algorithm>
#include <mutex>
#include <string_view>

#include "diagnostics/common_message_manager.hpp"
#include "platform/files.hpp"
#include "platform/log_files.hpp"
#include "sysutils/command_line.hpp"
#include "sysutils/debug_mode.hpp"
#include "travanel_version.hpp"

namespace qor::diagnostics {
namespace {

// Upper bound for g_indent; deeper nesting keeps writing at 20 spaces.
constexpr int kMaxIndent = 20;

struct DebugState {
  std::mutex lock;
  std::shared_ptr<TFileMessageHandler> handler;
  std::string product_name = "Travanel";
  std::string default_path;
};

DebugState& state() {
  static DebugState s;
  return s;
}

// Spaces written before each line; Log keeps it between 0 and kMaxIndent.
std::atomic<int> g_indent{0};
// Set by Terminate: late lines must not create the log again.
std::atomic<bool> g_terminated{false};

// Characters that no file name may hold on either system.
std::string safe_file_name(std::string pName) {
  // Each reserved character and each control character becomes '_', e.g. "A/B:C" -> "A_B_C".
  for (char& c : pName) {
    if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|' || static_cast<unsigned char>(c) < 32)
      c = '_';
  }
  return pName;
}

std::string dequote(std::string pText) {
  // Strips one pair of surrounding quotes, e.g. "\"my logs\"" -> "my logs"; a bare pair of quotes
  // (two characters) is kept as it is.
  if (pText.size() >= 3 && pText.front() == '"' && pText.back() == '"')
    return pText.substr(1, pText.size() - 2);
  return pText;
}

}  // namespace

void TDebug::InitFromCommandLine() {
  sysutils::InitDebugMode();
  // The log starts with the run, so that each later line is written at its own time.
  if (DebugEnabled()) EnsureInitialized();
}

bool TDebug::DebugEnabled() { return sysutils::DebugModeEnabled(); }

void TDebug::Log(const std::string& pText, int pIndentChange) {
  // After Terminate, lines are dropped here, before EnsureInitialized could create a new handler.
  if (!DebugEnabled() || g_terminated.load()) return;
  EnsureInitialized();
  int indent = g_indent.load();
  // A positive change deepens this line, a negative one only the lines after it: at indent 4, +2
  // writes at 6 and stays at 6, while -2 writes at 4 and leaves 2.
  if (pIndentChange > 0) {
    indent = std::min(indent + pIndentChange, kMaxIndent);
    g_indent.store(indent);
  }
  TCommonMessageManager::WriteDebug(std::string(static_cast<std::size_t>(indent), ' ') + pText);
  if (pIndentChange < 0) g_indent.store(std::max(g_indent.load() + pIndentChange, 0));
}

void TDebug::LogException(const std::string& pText, const std::exception* pException,
                          int pIndentChange) {
  if (!DebugEnabled()) return;
  std::string text;
  // The text becomes "Class: what" on its own line, then the caller's text, then the stack text on
  // a new line; the g_terminated check happens inside the final Log call.
  if (pException != nullptr)
    text = TMessageManager::ExceptionClassName(*pException) + ": " + pException->what() + "\r\n";
  text += pText;
  std::string stack = TCommonMessageManager::GetExceptionText(nullptr);
  if (pException != nullptr && !stack.empty()) {
    // CRLF is added only when the text does not already end with one, so the stack starts on its
    // own line without a blank line.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
    text += stack;
  }
  Log(text, pIndentChange);
}

void TDebug::EnsureInitialized() {
  auto& s = state();
  // The handler is stored before it is configured, so the Log calls below re-enter
  // EnsureInitialized and return at the s.handler check instead of creating a second handler;
  // configuration runs after the lock is released because Log and ProductName take s.lock again.
  std::shared_ptr<TFileMessageHandler> handler;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.handler) return;
    handler = std::make_shared<TFileMessageHandler>();
    s.handler = handler;
  }
  handler->SetPrintHeader(false);
  handler->SetAppend(TFileMessageHandlerModes::fmhmAppend);
  // An empty switch value selects DefaultLogFilePath.
  handler->SetFilePath(LogFilePathFor(SwitchValue()));
  handler->SetMaxBakFileCount(0);
  // The handler stays silent while it is registered and is raised to mlDebug only when debug mode
  // is on.
  handler->SetMessageLevel(TMessageLevel::mlSilent);
  TMessageManager::Enregister(handler);
  if (DebugEnabled()) handler->SetMessageLevel(TMessageLevel::mlDebug);
  Log("Qor.Debug.TDebug.Create: ACTIVE via CmdLineSwitch", 0);
  Log("Application title: " + ProductName(), 0);
  Log(std::string("Application version: ") + TRAVANEL_VERSION + " " +
          (sizeof(void*) == 8 ? "64 Bit" : "32 Bit") + " Edition on " + platform::os_description(),
      0);
  // Built from the arguments so that a secret switch's value is masked there and only there.
  Log("Command line: " + sysutils::ShownCommandLine(), 0);
}

void TDebug::Terminate() {
  if (!DebugEnabled()) return;
  // Written before the flag is set, since Log discards everything after that.
  Log("Debug Log Terminated", 0);
  g_terminated.store(true);
  auto& s = state();
  std::shared_ptr<TFileMessageHandler> handler;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Moved out under the lock and silenced and deregistered outside it; a later DebugHandler
    // returns null.
    handler = std::move(s.handler);
  }
  if (handler) {
    handler->SetMessageLevel(TMessageLevel::mlSilent);
    TMessageManager::Deregister(handler);
  }
}

int TDebug::Indent() { return g_indent.load(); }

std::shared_ptr<IFileMessageHandler> TDebug::DebugHandler() {
  auto& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.handler;
}

std::string TDebug::LogFileName() {
  return safe_file_name(ProductName() + "-V" + TRAVANEL_VERSION + "-DebugLog.txt");
}

std::string TDebug::DefaultLogFilePath() {
  // Computed before locking, because ProductName takes s.lock itself; the first result is cached
  // until SetProductName clears it.
  const std::string computed = platform::desktop_folder() + "/" +
                               safe_file_name(ProductName() + " Debug Logs") + "/" + LogFileName();
  auto& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.default_path.empty()) s.default_path = computed;
  return s.default_path;
}

std::string TDebug::LogFilePathFor(const std::string& pValue) {
  if (pValue.empty()) return DefaultLogFilePath();
  std::size_t slash = pValue.find_last_of(platform::kPathSeparators);
  std::string folder = slash == std::string::npos ? "" : pValue.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? pValue : pValue.substr(slash + 1);
  std::size_t dot = name.find_last_of('.');
  // Only a name ending exactly in ".txt" with something before the dot is a file: "logs/run.txt"
  // stays as it is, while ".txt" and "logs" are treated as folders, so "logs" becomes "logs", a
  // delimiter and LogFileName().
  const bool txt_file = !name.empty() && dot != std::string::npos && dot > 0 &&
                        name.compare(dot, std::string::npos, ".txt") == 0;
  if (txt_file) return folder + safe_file_name(name);
  std::string base = pValue;
  // pValue is non-empty here, so back() is valid; a trailing separator is not doubled.
  if (std::string_view(platform::kPathSeparators).find(base.back()) == std::string_view::npos)
    base += platform::kPathDelimiter;
  return base + LogFileName();
}

void TDebug::SetProductName(const std::string& pProductName) {
  auto& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.product_name = pProductName;
  // Clearing the cache makes the next DefaultLogFilePath use the new name.
  s.default_path.clear();
}

std::string TDebug::ProductName() {
  std::string name;
  {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    name = s.product_name;
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  // Spaces are trimmed outside the lock; a blank name falls back to the executable's name.
  return name.empty() ? platform::executable_name() : name;
}

void TDebug::ResetForTesting(bool pEnabled) {
  auto& s = state();
  std::shared_ptr<TFileMessageHandler> handler;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    handler = std::move(s.handler);
    s.default_path.clear();
  }
  if (handler) TMessageManager::Deregister(handler);
  g_indent.store(0);
  g_terminated.store(false);
  sysutils::SetDebugModeForTesting(pEnabled);
}

std::string TDebug::SwitchValue() {
  const auto& args = sysutils::ProcessArguments();
  // DEBUGLOG is looked for through all arguments before DEBUGMODE is tried; argument 0 is skipped.
  for (const char* name : {"DEBUGLOG", "DEBUGMODE"}) {
    for (std::size_t i = 1; i < args.size(); ++i) {
      std::string_view arg = args[i];
      if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) continue;
      if (!sysutils::SameText(arg.substr(1), name)) continue;
      // Only the first occurrence of a name counts: when the argument after it is not accepted as
      // a value, break moves on to the next name, so "-DEBUGLOG -v -DEBUGMODE x" yields "x" if
      // "-v" is not accepted as a value.
      if (i + 1 < args.size() && sysutils::IsOptionalSwitchValue(args[i + 1])) return dequote(args[i + 1]);
      break;
    }
  }
  // No value found; LogFilePathFor then uses the default path.
  return "";
}

}  // namespace qor::diagnostics
