// libFuzzer target for the listing switches: the input, split at newlines, is the argument
// array. The first phase and the listing phase run with the program's own switch handlers;
// the folder and file handlers are replaced so that no path is listed. The process works in
// a scratch folder of its own, where /DEBUG may create its log file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line_parser.hpp"
#include "app/shared_option_arguments.hpp"
#include "app/travanel_command_line.hpp"
#include "sysutils/exceptions.hpp"
#include "diagnostics/message_manager.hpp"
#include "fuzz_arguments.hpp"
#include "sysutils/command_line.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/travanel_command_line_fuzzer_XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  std::filesystem::current_path(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize) {
  using namespace qor::app;
  std::vector<std::string> args = ArgumentsFromInput(pData, pSize);

  qor::sysutils::SetProcessArguments(args);
  auto parser = std::make_shared<TQorCommandLineParser>();
  parser->SetParams(args);
  try {
    RegisterSharedOptionArguments(parser);
    parser->FireMoment(tmInitialize);
    TTravanelCommandLineHandler::InitializeParameters(parser);
    parser->SetOnFileFound([](const std::string&, std::int32_t) {});
    parser->SetOnFolderFound([](const std::string&, std::int32_t) {});
    parser->FireMoment(tmCreate);
  } catch (const qor::Exception&) {
    // Reported and turned into an exit code by the program; never a crash.
  }
  // /DEBUG registers a log file handler per run.
  qor::diagnostics::TMessageManager::Clear();
  return 0;
}
