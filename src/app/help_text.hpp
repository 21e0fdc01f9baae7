#pragma once
// The usage text printed without arguments or with "/?".
#include <string>

namespace qor::app {

// The whole help text: the version line, the usage and every listing switch, each line
// ending with CR LF.
std::string HelpText();

// Writes the help text to standard output in one write.
void PrintHelp();

}  // namespace qor::app
