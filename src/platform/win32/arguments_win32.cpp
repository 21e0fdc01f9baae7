#include "platform/arguments.hpp"
#include "platform/win32/wide_text.hpp"

namespace qor::platform {

// The process command line split as the program's own rules say, not by the C runtime's: a
// blank (any character up to U+0020) ends an argument outside quotes, a double quote opens
// or closes a quoted stretch and is dropped, a backslash is an ordinary character (so
// "D:\with space\" is the folder D:\with space\). A pair of empty quotes is an empty argument,
// never skipped: the value of a switch must not be taken from the argument after it.
std::vector<std::string> split_command_line(std::wstring_view pLine) {
  std::vector<std::string> args;
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return k < pLine.size() ? pLine[k] : L'\0'; };
  for (;;) {
    while (at(i) != L'\0' && at(i) <= L' ') ++i;
    if (at(i) == L'\0') break;
    std::wstring arg;
    while (at(i) > L' ') {
      if (at(i) == L'"') {
        ++i;
        while (at(i) != L'\0' && at(i) != L'"') arg += pLine[i++];
        if (at(i) != L'\0') ++i;
      } else {
        arg += pLine[i++];
      }
    }
    args.push_back(win32::to_utf8(arg));
  }
  return args;
}

std::vector<std::string> utf8_arguments() {
  std::vector<std::string> args = split_command_line(GetCommandLineW());
  if (args.empty()) args.emplace_back();
  return args;
}

}  // namespace qor::platform
