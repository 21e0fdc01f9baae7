#include "app/shared_option_arguments.hpp"

namespace qor::app {

void RegisterSharedOptionArguments(const IQorCommandLineParserPtr& pParser) {
  // The context-menu setting lives in stored options this console program does not keep.
  pParser->RegisterCmdLineSwitch(
      "REMOVECONTEXTMENU", [](const ICommandLineItemPtr&) {}, TTimeMoments{tmCreate}, veNo);
  pParser->RegisterParametersToIgnore({"SaveSettings", "ForgetSettings"}, false);
  pParser->RegisterParametersToIgnore({"Language"}, true);
}

}  // namespace qor::app
