// The options every program built on the parser understands, fired in tmInitialize.
#include <algorithm>
#include <cctype>

#include "app/application.hpp"
#include "app/command_line_parser.hpp"
#include "app/crypt_provider.hpp"
#include "app/run_as_admin_hook.hpp"
#include "diagnostics/exception_handler.hpp"
#include "sysutils/exceptions.hpp"
#include "diagnostics/message_manager.hpp"
#include "metadata/shell_link.hpp"
#include "metadata/user.hpp"
#include "platform/system.hpp"
#include "sysutils/command_line.hpp"
#include "sysutils/date_utils.hpp"
#include "sysutils/format_settings.hpp"

namespace qor::app {

namespace {

// One handler object is shared by SetRunAsAdminFlagHandler, RunAsAdminFlagHandler and
// set_admin_flag. The function-local static is built on first use.
TSetRunAsAdminFlag& admin_flag_handler() {
  static TSetRunAsAdminFlag sHandler;
  return sHandler;
}

// Takes the path by value because trailing slashes and backslashes are popped first. The extension
// runs from the last dot only when no separator follows it: C:\x\app.lnk gives .lnk, while
// C:\x.d\file gives an empty string.
std::string file_extension(std::string pPath) {
  while (!pPath.empty() && (pPath.back() == '/' || pPath.back() == '\\')) pPath.pop_back();
  const std::size_t dot = pPath.find_last_of("./\\");
  if (dot == std::string::npos || pPath[dot] != '.') return "";
  return pPath.substr(dot);
}

// The first character that is no letter, digit or underscore; letters beyond ASCII count
// as word characters.
std::string first_non_word_char(const std::string& pText) {
  for (char c : pText) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above belong to multi-byte UTF-8 sequences and count as word characters
    // here. For example, yyyy-mm-dd yields -, and text without such a character yields an empty
    // string.
    if (u < 0x80 && !std::isalnum(u) && c != '_') return std::string(1, c);
  }
  return "";
}

void set_admin_flag(const ICommandLineItemPtr& pItem) {
  // Only a value ending in .lnk, compared by SameText, is acted on. Errors raised inside go to
  // HandleDefaultExceptions at error level.
  if (sysutils::SameText(file_extension(pItem->GetValue()), ".lnk")) {
    diagnostics::TExceptionHandler::HandleDefaultExceptions(
        [&pItem] {
          const TSetRunAsAdminFlag& handler = admin_flag_handler();
          // An installed handler takes the place of the shell link call.
          if (handler)
            handler(pItem->GetValue());
          else
            metadata::TShellLink::SetRunAsAdministrator(pItem->GetValue());
        },
        "", diagnostics::TMessageLevel::mlError);
  }
  // Terminate is called whether or not the value ended in .lnk.
  TApplication::Terminate();
}

void set_short_date_format(const ICommandLineItemPtr& pItem) {
  const std::string& value = pItem->GetValue();
  // The ISO-style pattern is converted first. The separator changes only when the value holds a
  // non-word character: dd.mm.yyyy sets a dot, while a value without one keeps the current
  // separator.
  sysutils::SetShortDateFormat(sysutils::TDateUtils::IsoFormatToFormatString(value));
  const std::string separator = first_non_word_char(value);
  if (!separator.empty()) sysutils::SetDateSeparator(separator);
}

}  // namespace

void SetRunAsAdminFlagHandler(TSetRunAsAdminFlag pHandler) {
  // Replaces the shared handler that set_admin_flag consults. RunAsAdminFlagHandler below returns
  // a reference to that same object.
  admin_flag_handler() = std::move(pHandler);
}
const TSetRunAsAdminFlag& RunAsAdminFlagHandler() { return admin_flag_handler(); }

void TQorCommandLineParser::RegisterStandardOptions() {
  // The credentials are read from this parser's own arguments, so that a later SetParams
  // governs them like every other switch.
  auto set_user = [this](const ICommandLineItemPtr& pItem) {
    const std::string& user_name = pItem->GetValue();
    // An empty user name is rejected outright rather than supplied.
    if (user_name.empty())
      throw ECommandLineParserCriticalException(
          "You must not pass an empty string as value of /USERNAME parameter.");
    const bool has_password = FindSwitch("PASSWORD", fParams);
    const bool has_encrypted = FindSwitch("ENCRYPTEDPASSWORD", fParams);
    // Both password forms together are refused. With neither given, the password read below comes
    // out empty.
    if (has_password && has_encrypted)
      throw ECommandLineParserCriticalException(
          "You must not call command line parameter /ENCRYPTEDPASSWORD in combination with "
          "/PASSWORD");
    std::string password;
    if (has_encrypted) {
      // The cipher is read as a path, so a cipher that looks like a switch yields an empty string.
      const std::string cipher = FindPathAfterSwitch("ENCRYPTEDPASSWORD", fParams);
      ICryptProviderPtr provider = TCryptProviders::Get();
      if (!provider)
        throw ECommandLineParserCriticalException(
            "Command line parameter /ENCRYPTEDPASSWORD was given but no Crypt Provider "
            "registered.");
      // value_or makes an unset variable and an empty one fail alike.
      const std::string key = platform::environment_variable(kCryptKeyVariable).value_or("");
      if (key.empty())
        throw ECommandLineParserCriticalException(
            std::string("Command line parameter /ENCRYPTEDPASSWORD was given but the key "
                        "variable ") +
            kCryptKeyVariable + " is not set.");
      password = provider->Decrypt(cipher, key);
    } else {
      // Without /PASSWORD this yields an empty password, and a value that looks like a switch is
      // also read as empty.
      password = FindPathAfterSwitch("PASSWORD", fParams);
    }
    metadata::TUser::SupplyUser(user_name, password);
  };
  auto check_user = [this](const ICommandLineItemPtr& pItem) {
    // The check passes when /USERNAME with a non-empty value appears anywhere in fParams.
    if (FindPathAfterSwitch("USERNAME", fParams).empty())
      throw ECommandLineParserCriticalException(
          "You must not call command line parameter /" + pItem->GetParameter() +
          " without defining a user name via /USERNAME parameter before");
  };

  // All five switches fire at the same time moment. Because set_user and check_user read fParams
  // directly, each sees every credential switch whatever its order.
  const TTimeMoments initialize{tmInitialize};
  RegisterCmdLineSwitch("SETADMINFLAG", set_admin_flag, initialize, veYes);
  RegisterCmdLineSwitch("SHORTDATEFORMAT", set_short_date_format, initialize, veYes);
  RegisterCmdLineSwitch("USERNAME", set_user, initialize, veYes);
  RegisterCmdLineSwitch("PASSWORD", check_user, initialize, veYes);
  RegisterCmdLineSwitch("ENCRYPTEDPASSWORD", check_user, initialize, veYes);
  RegisterParametersToIgnore({"/NOUTF8BOM"}, false);
  // The debug switches' optional value (a log file or folder) goes with them.
  RegisterParametersToIgnore({"/DEBUGMODE", "/DEBUGLOG"}, true);
}

}  // namespace qor::app
