#include "sysutils/command_line.hpp"

namespace qor::sysutils {
namespace {
std::vector<std::string>& arguments() {
  static std::vector<std::string> args;
  return args;
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

void SetProcessArguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  SetProcessArguments(std::move(args));
}

void SetProcessArguments(std::vector<std::string> pArguments) { arguments() = std::move(pArguments); }

const std::vector<std::string>& ProcessArguments() { return arguments(); }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool HasSwitch(std::string_view pName) {
  const auto& args = arguments();
  for (size_t i = 1; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a.size() > 1 && (a[0] == '-' || a[0] == '/') && SameText(a.substr(1), pName)) return true;
  }
  return false;
}

}  // namespace qor::sysutils
