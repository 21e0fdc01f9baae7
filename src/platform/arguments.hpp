#pragma once
// The command line as the program reads it: UTF-8 text (Windows hands it over as UTF-16).
#include <string>
#include <vector>

namespace qor::platform {

#ifdef _WIN32
std::vector<std::string> utf8_arguments(int argc, wchar_t** argv);
#endif

}  // namespace qor::platform
