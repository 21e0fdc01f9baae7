/*
 * Keeps the process arguments in one function-local static list that the other functions read.
 * Before the list is stored, each argument after the program name is checked for secrets: the
 * value after a -PASSWORD or -ENCRYPTEDPASSWORD switch, and whatever ConnectionSecrets finds in
 * it. Switch names match with either '-' or '/' in front, and their letter case is ignored.
 * ShownCommandLine rebuilds the line with secrets masked.
 */
#include "sysutils/command_line.hpp"

#include <algorithm>

#include "sysutils/connection_uri.hpp"
#include "sysutils/secret_mask.hpp"

namespace qor::sysutils {
namespace {
// The list is built on first use, so calls before SetProcessArguments see it empty.
std::vector<std::string>& arguments() {
  static std::vector<std::string> args;
  return args;
}
// Only ASCII letters are folded; other bytes compare as they are.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

void SetProcessArguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  // A null entry becomes "" so that indexes still match argv.
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  SetProcessArguments(std::move(args));
}

void SetProcessArguments(std::vector<std::string> pArguments) {
  // A secret may be quoted by any message later on, not only where the argument is echoed.
  for (std::size_t i = 1; i < pArguments.size(); ++i) {
    if (IsSecretValue(pArguments, i)) AddSecrets({pArguments[i]});
    AddSecrets(ConnectionSecrets(pArguments[i]));
  }
  arguments() = std::move(pArguments);
}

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
    // A lone "-" or "/" is never a switch; "/Verbose" and "-VERBOSE" both match "verbose".
    if (a.size() > 1 && (a[0] == '-' || a[0] == '/') && SameText(a.substr(1), pName)) return true;
  }
  return false;
}

bool IsSecretValue(const std::vector<std::string>& pArguments, std::size_t pIndex) {
  if (pIndex == 0 || pIndex >= pArguments.size()) return false;
  std::string_view previous = pArguments[pIndex - 1];
  // The switch before the value needs a prefix and at least one name character.
  if (previous.size() < 2 || (previous[0] != '-' && previous[0] != '/')) return false;
  previous.remove_prefix(1);
  return SameText(previous, "PASSWORD") || SameText(previous, "ENCRYPTEDPASSWORD");
}

std::string ShownArgument(const std::vector<std::string>& pArguments, std::size_t pIndex) {
  if (pIndex >= pArguments.size()) return "";
  // A password value is replaced whole, whatever it contains.
  if (IsSecretValue(pArguments, pIndex)) return kSecretMask;
  // A URL or a connection string may carry a password wherever it stands.
  return MaskSecrets(pArguments[pIndex]);
}

std::string ShownCommandLine() {
  const auto& args = arguments();
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';
    line += ShownArgument(args, i);
  }
  return line;
}

bool IsOptionalSwitchValue(std::string_view pText) {
  auto is_integer = [](std::string_view pNumber) {
    if (!pNumber.empty() && (pNumber[0] == '-' || pNumber[0] == '+')) pNumber.remove_prefix(1);
    return !pNumber.empty() &&
           std::all_of(pNumber.begin(), pNumber.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Text not starting with '-' or '/' is always a value. "-5" is a value and "-x" is not. "/a/b"
  // counts because of its second '/', while "/5" does not, since the leading '/' fails the integer
  // test.
  if (pText.empty()) return false;
  if (pText[0] == '-') return is_integer(pText);
  if (pText[0] == '/') return pText.find('/', 1) != std::string_view::npos || is_integer(pText);
  return true;
}

}  // namespace qor::sysutils
