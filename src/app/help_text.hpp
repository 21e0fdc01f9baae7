#pragma once
// The usage text printed without arguments, with "/?" or "--help", and the version line of
// "--version".
#include <string>

namespace qor::app {

// The whole help text: the version line, the usage and every listing switch, each line
// ending with CR LF.
std::string HelpText();

// Writes the help text to standard output in one write.
void PrintHelp();

// The product name and version on one line: "Travanel 5.0", with CR LF.
std::string VersionLine();
void PrintVersion();

}  // namespace qor::app
