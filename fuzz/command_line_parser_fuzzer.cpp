// libFuzzer target for the command-line parser: the input, split at newlines, is the
// argument array; a few switches of each value kind are registered.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line_parser.hpp"
#include "sysutils/exceptions.hpp"
#include "fuzz_arguments.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize) {
  using namespace qor::app;
  std::vector<std::string> args = ArgumentsFromInput(pData, pSize);

  TQorCommandLineParser parser;
  // One ignored parameter is registered with false and one with true, so both settings of that
  // argument are exercised.
  parser.RegisterParametersToIgnore({"NOUTF8BOM"}, false);
  parser.RegisterParametersToIgnore({"SKIP"}, true);
  parser.RegisterCmdLineSwitch("YES", nullptr, {tmCreate}, veYes);
  parser.RegisterCmdLineSwitch(
      "OPT",
      [](const ICommandLineItemPtr& pItem) {
        // The optional value counts as used when its length is even, e.g. "ab" but not "a", so
        // inputs reach both branches.
        pItem->SetWasOptionalValueUsed(pItem->GetValue().size() % 2 == 0);
      },
      {tmInitialize, tmCreate}, veOptional);
  parser.RegisterCmdLineSwitch("NO", nullptr, {tmCreate}, veNo);
  parser.RegisterCmdLineSwitch("CHILD", nullptr, {tmCreate}, veYes, false);
  // Unknown parameters are dropped and critical exceptions marked handled, so the run goes on past
  // them; only an ECommandLineParserException out of FireMoment is caught below.
  parser.SetOnParameterNotKnown([](const std::string&, std::int32_t) {});
  parser.SetOnCriticalException([](const ICommandLineItemPtr&, const std::string&, std::int32_t,
                                   bool& pHandled) { pHandled = true; });
  parser.SetParams(std::move(args));
  try {
    parser.FireMoment(tmShow);
  } catch (const qor::ECommandLineParserException&) {
  }
  return 0;
}
