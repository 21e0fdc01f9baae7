#pragma once
// The command line as the program reads it: UTF-8 text (Windows hands it over as UTF-16, as
// one line the program splits itself).
#include <string>
#include <string_view>
#include <vector>

namespace qor::platform {

#ifdef _WIN32
// The arguments of the process, the program path first.
std::vector<std::string> utf8_arguments();
// One command line split into arguments.
std::vector<std::string> split_command_line(std::wstring_view pLine);
#endif

}  // namespace qor::platform
