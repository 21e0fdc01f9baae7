#pragma once
// Arguments that belong to the program's shared option units rather than to the listing:
// REMOVECONTEXTMENU, SaveSettings, ForgetSettings and Language with its value. The listing
// reads none of them; registering them keeps them from being taken for paths.
#include "app/command_line_parser.hpp"

namespace qor::app {

void RegisterSharedOptionArguments(const IQorCommandLineParserPtr& pParser);

}  // namespace qor::app
