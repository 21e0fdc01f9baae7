// Travanel: lists all files of a file-system branch as delimited rows.
//
// Map of a run: main records the arguments and reads the debug switches, then either prints
// the help or fires the command-line parser's two phases (app/command_line_parser). In the
// listing phase the switches of app/travanel_command_line fill the shared listing parameters
// and every path argument is listed at once by the writer (listing/), which walks the
// enumerators (enumerators/) and writes through the console (diagnostics/console).
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "app/command_line_parser.hpp"
#include "app/help_text.hpp"
#include "app/shared_option_arguments.hpp"
#include "app/travanel_command_line.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/debug.hpp"
#include "diagnostics/exception_handler.hpp"
#include "enumerators/file_filter_enumerator.hpp"
#include "enumerators/summarizing_enumerator.hpp"
#include "listing/database_target.hpp"
#include "listing/listing_writer.hpp"
#include "platform/arguments.hpp"
#include "platform/console.hpp"
#include "properties/property_prefetch.hpp"
#include "sources/sources.hpp"
#include "sysutils/command_line.hpp"
#include "sysutils/exceptions.hpp"
#include "sysutils/main_thread.hpp"
#include "sysutils/system.hpp"

namespace {

using qor::app::TQorCommandLineParser;
using qor::app::TTravanelCommandLineHandler;

constexpr std::uint32_t kDebugPauseMs = 6000;

// The listing run: both parser phases, then the current folder when no root was named.
int listing_run(const std::shared_ptr<qor::listing::TDatabaseTargets>& pTargets) {
  auto parser = TQorCommandLineParser::GetInstance();
  qor::app::RegisterSharedOptionArguments(parser);
  qor::sources::RegisterSources();
  // Wildcard roots are filtered; listed folders carry the sums of their contents.
  qor::enumerators::TFileFilterEnumerator::Register();
  qor::listing::SetFolderRowsWrapper(
      [](auto pEnumerator, const auto& pParameters, std::int32_t& pStartLevel) {
        return qor::enumerators::TSummarizingEnumerator::WrapForListing(
            std::move(pEnumerator), pParameters.RootPath, pParameters.MinLevel, pStartLevel);
      });
  qor::listing::SetRowTargetFactory(qor::listing::DatabaseTargetFactory(pTargets));
  parser->FireMoment(qor::app::tmInitialize);
  // A standard option such as SETADMINFLAG can finish the run by itself.
  if (qor::app::TApplication::Terminated()) return qor::app::TApplication::ExitCode();
  TTravanelCommandLineHandler::RegisterDebugHandler();
  TTravanelCommandLineHandler::InitializeParameters(parser);
  int exit_code = 0;
  try {
    exit_code = parser->FireMoment(qor::app::tmCreate);
  } catch (const qor::ECommandLineParserCriticalException& e) {
    // The parser has reported the message already.
    exit_code = e.exit_code();
  }
  if (exit_code == 0) {
    qor::diagnostics::TExceptionHandler::SetExitCode(0);
    TTravanelCommandLineHandler::ListCurrentDirFallback();
    // Only the current-folder listing keeps the writer's result (its last root-level error).
    if (!TTravanelCommandLineHandler::RootGiven())
      exit_code = qor::diagnostics::TExceptionHandler::ExitCode();
    else
      exit_code = TTravanelCommandLineHandler::RootError();
    // Items that could not be read for want of descriptors or memory: the listing is short.
    if (exit_code == 0) exit_code = qor::diagnostics::TExceptionHandler::ResourceShortage();
  }
  return exit_code;
}

int help_run(bool pWaitForEnter) {
  TTravanelCommandLineHandler::PrintHelp();
  if (pWaitForEnter) {
    qor::diagnostics::TConsole::WriteError("Press enter to exit ..");
    // C input, not std::cin: <iostream> would build eight streams at every start.
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
  }
  return 0;
}

int run() {
  if (auto notice = qor::sysutils::TSystem::UnsupportedOSNotice(); !notice.empty()) {
    qor::diagnostics::TConsole::WriteError(notice);
    throw qor::EAbort();
  }
  const auto& args = qor::sysutils::ProcessArguments();
  if (args.size() <= 1) return help_run(true);
  // "--help", "-h" and "--version" as Linux users type them; like "/?", only as the first
  // argument.
  if (args[1] == "/?" || args[1] == "--help" || args[1] == "-h") return help_run(false);
  if (args[1] == "--version") {
    qor::app::PrintVersion();
    return 0;
  }

  std::exception_ptr failure;
  int exit_code = 0;
  // The database of the run, open from its first root to the end.
  auto targets = std::make_shared<qor::listing::TDatabaseTargets>();
  try {
    exit_code = listing_run(targets);
    targets->Close();
  } catch (...) {
    failure = std::current_exception();
  }
  // After a failure the rows stored so far are committed all the same (errors reported).
  qor::listing::SetRowTargetFactory(nullptr);
  targets.reset();
  if (qor::diagnostics::TDebug::DebugEnabled()) qor::sysutils::TSystem::Delay(kDebugPauseMs);
  if (failure) std::rethrow_exception(failure);
  return exit_code;
}

}  // namespace

namespace {

int travanel_main(int argc, char** argv) {
  qor::platform::reserve_closed_streams();
  qor::sysutils::SetProcessArguments(argc, argv);
  qor::sysutils::MarkMainThread();
  qor::diagnostics::TDebug::InitFromCommandLine();
  qor::sysutils::TSystem::RaiseOpenFileLimit();

  int exit_code = 0;
  try {
    exit_code = run();
  } catch (...) {
    exit_code =
        qor::diagnostics::TExceptionHandler::HandleUncaughtException(std::current_exception());
  }
  // No read ahead may still be inside a library when the process unloads it.
  qor::properties::TPropertyPrefetch::Stop();
  qor::diagnostics::TDebug::Terminate();
  return qor::diagnostics::TConsole::Finish(exit_code);
}

}  // namespace

#ifdef _WIN32
// Windows hands the command line over as one UTF-16 text: split and converted to UTF-8 once,
// here.
int wmain(int, wchar_t**) {
  std::vector<std::string> args = qor::platform::utf8_arguments();
  std::vector<char*> pointers;
  for (auto& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  return travanel_main(static_cast<int>(args.size()), pointers.data());
}
#else
int main(int argc, char** argv) { return travanel_main(argc, argv); }
#endif
