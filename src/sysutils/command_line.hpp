#pragma once
// The process command line, recorded once by main before anything else runs.
#include <string>
#include <string_view>
#include <vector>

namespace qor::sysutils {

void SetProcessArguments(int argc, const char* const* argv);
void SetProcessArguments(std::vector<std::string> pArguments);
// argv[0] first, like Windows' ParamStr(0..n).
const std::vector<std::string>& ProcessArguments();

// True when an argument is pName behind a switch indicator ("-" or "/"), ignoring case.
bool HasSwitch(std::string_view pName);

// ASCII case-insensitive comparison, used for switch names everywhere.
bool SameText(std::string_view a, std::string_view b);

}  // namespace qor::sysutils
