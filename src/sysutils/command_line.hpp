#pragma once
// The process command line, recorded once by main before anything else runs.
#include <string>
#include <string_view>
#include <vector>

#include "sysutils/secret_mask.hpp"

namespace qor::sysutils {

void SetProcessArguments(int argc, const char* const* argv);
void SetProcessArguments(std::vector<std::string> pArguments);
// argv[0] first, like Windows' ParamStr(0..n).
const std::vector<std::string>& ProcessArguments();

// True when an argument is pName behind a switch indicator ("-" or "/"), ignoring case.
bool HasSwitch(std::string_view pName);

// True when pArguments[pIndex] is the value of a secret switch (PASSWORD, ENCRYPTEDPASSWORD).
bool IsSecretValue(const std::vector<std::string>& pArguments, std::size_t pIndex);

// An argument as messages may quote it: kSecretMask for the value of a secret switch, the
// passwords of URLs and connection strings masked (MaskSecrets).
std::string ShownArgument(const std::vector<std::string>& pArguments, std::size_t pIndex);

// The recorded command line joined by blanks, each argument as ShownArgument has it.
std::string ShownCommandLine();

// True when the text after a switch is the switch's optional value and not the next switch:
// "-" starts a switch unless a number follows; "/" starts a switch unless the text holds a
// second "/" (a path) or is a number.
bool IsOptionalSwitchValue(std::string_view pText);

// ASCII case-insensitive comparison, used for switch names everywhere.
bool SameText(std::string_view a, std::string_view b);

}  // namespace qor::sysutils
