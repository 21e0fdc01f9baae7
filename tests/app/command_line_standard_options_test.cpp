/*
 * Fires tmInitialize on a parser that has only RegisterStandardOptions, and checks the credential,
 * encrypted-password, short-date-format and admin-flag switches. Credential mistakes arrive as
 * ECommandLineParserCriticalException with exit code 0, and Run returns the exception's text.
 * SetUp and TearDown reset the application state, the supplied user, the registered crypt provider
 * and the key variable, since the tests change all of them. TearDown also clears the run-as-admin
 * handler.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/application.hpp"
#include "app/command_line_parser.hpp"
#include "app/crypt_provider.hpp"
#include "app/run_as_admin_hook.hpp"
#include "sysutils/exceptions.hpp"
#include "diagnostics/message_manager.hpp"
#include "metadata/user.hpp"
#include "support/test_support.hpp"
#include "sysutils/date_utils.hpp"
#include "sysutils/format_settings.hpp"

namespace qor::app {
namespace {

using ::testing::HasSubstr;

class StandardOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TApplication::Reset();
    metadata::TUser::ClearSuppliedUser();
    TCryptProviders::Register(nullptr);
    ::unsetenv(kCryptKeyVariable);
    parser.RegisterStandardOptions();
  }
  void TearDown() override {
    TApplication::Reset();
    metadata::TUser::ClearSuppliedUser();
    TCryptProviders::Register(nullptr);
    SetRunAsAdminFlagHandler(nullptr);
    ::unsetenv(kCryptKeyVariable);
  }
  // Fires tmInitialize; the message of a critical error, or "" when none.
  std::string Run(std::vector<std::string> pArgs) {
    pArgs.insert(pArgs.begin(), "travanel");
    parser.SetParams(std::move(pArgs));
    try {
      parser.FireMoment(tmInitialize);
    } catch (const ECommandLineParserCriticalException& e) {
      // Every critical error these switches raise carries exit code 0, and this check holds it for
      // each case.
      EXPECT_EQ(e.exit_code(), 0);
      return e.what();
    }
    return "";
  }
  TQorCommandLineParser parser;
};

struct CredentialCase {
  std::vector<std::string> args;
  std::string error;
};

// One parser serves all cases, since SetParams gives each its own arguments. Every case fails
// before a user is stored, so none is supplied at the end.
TEST_F(StandardOptionsTest, CredentialErrors) {
  const CredentialCase cases[] = {
      {{"/USERNAME", ""}, "You must not pass an empty string as value of /USERNAME parameter."},
      {{"/PASSWORD", "pw"},
       "You must not call command line parameter /PASSWORD without defining a user name via "
       "/USERNAME parameter before"},
      {{"/ENCRYPTEDPASSWORD", "xx"},
       "You must not call command line parameter /ENCRYPTEDPASSWORD without defining a user "
       "name via /USERNAME parameter before"},
      {{"/USERNAME", "bob", "/PASSWORD", "pw", "/ENCRYPTEDPASSWORD", "xx"},
       "You must not call command line parameter /ENCRYPTEDPASSWORD in combination with "
       "/PASSWORD"},
      {{"/USERNAME", "bob", "/ENCRYPTEDPASSWORD", "xx"},
       "Command line parameter /ENCRYPTEDPASSWORD was given but no Crypt Provider registered."},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.args), c.error);
  EXPECT_FALSE(metadata::TUser::HasSuppliedUser());
}

TEST_F(StandardOptionsTest, CredentialsAreSupplied) {
  // A domain-qualified name is stored as given, backslash included.
  EXPECT_EQ(Run({"/USERNAME", "DOMAIN\\bob", "/PASSWORD", "s3cr3t!"}), "");
  EXPECT_EQ(metadata::TUser::SuppliedUserName(), "DOMAIN\\bob");
  EXPECT_EQ(metadata::TUser::SuppliedPassword(), "s3cr3t!");
}

// Test provider that records the key it receives and returns the cipher text reversed, so cba
// decrypts to abc.
class ReversingProvider : public ICryptProvider {
 public:
  std::string Decrypt(const std::string& pCipherText, const std::string& pKey) override {
    lastKey = pKey;
    return std::string(pCipherText.rbegin(), pCipherText.rend());
  }
  std::string lastKey;
};

TEST_F(StandardOptionsTest, EncryptedPasswordNeedsProviderAndKey) {
  auto provider = std::make_shared<ReversingProvider>();
  TCryptProviders::Register(provider);
  // With a provider registered but the key variable unset, the error names that variable and no
  // user is stored.
  EXPECT_THAT(Run({"/USERNAME", "bob", "/ENCRYPTEDPASSWORD", "cba"}), HasSubstr(kCryptKeyVariable));
  EXPECT_FALSE(metadata::TUser::HasSuppliedUser());

  // The key set here reaches Decrypt unchanged, as lastKey shows.
  const std::string key(32, 'k');
  ::setenv(kCryptKeyVariable, key.c_str(), 1);
  EXPECT_EQ(Run({"/USERNAME", "bob", "/ENCRYPTEDPASSWORD", "cba"}), "");
  EXPECT_EQ(provider->lastKey, key);
  EXPECT_EQ(metadata::TUser::SuppliedPassword(), "abc");
}

TEST_F(StandardOptionsTest, ShortDateFormatSetsFormatAndSeparator) {
  // The switch changes the process's format settings, so they are saved here and restored at the
  // end.
  const sysutils::TFormatSettings saved = sysutils::GetFormatSettings();
  // Converted with the separator in force before the switch.
  const std::string expected = sysutils::TDateUtils::IsoFormatToFormatString("dd.MM.yyyy");
  EXPECT_EQ(Run({"/SHORTDATEFORMAT", "dd.MM.yyyy"}), "");
  const sysutils::TFormatSettings now = sysutils::GetFormatSettings();
  EXPECT_EQ(now.fShortDateFormat, expected);
  // The date separator becomes the dot used in dd.MM.yyyy.
  EXPECT_EQ(now.fDateSeparator, ".");
  sysutils::SetFormatSettings(saved);
}

TEST_F(StandardOptionsTest, SetAdminFlagTouchesOnlyLinksAndEndsTheRun) {
  std::vector<std::string> links;
  SetRunAsAdminFlagHandler([&links](const std::string& pFile) { links.push_back(pFile); });
  // A target that is no link still ends the run but never reaches the handler.
  EXPECT_EQ(Run({"/SETADMINFLAG", "/x/app.txt"}), "");
  EXPECT_TRUE(TApplication::Terminated());
  EXPECT_TRUE(links.empty());
  TApplication::Reset();
  // An upper-case .LNK with a trailing / is taken as a link and passed on unchanged.
  EXPECT_EQ(Run({"-setadminflag", "/x/App.LNK/"}), "");
  EXPECT_TRUE(TApplication::Terminated());
  EXPECT_EQ(links, std::vector<std::string>{"/x/App.LNK/"});
}

TEST_F(StandardOptionsTest, SetAdminFlagReportsABrokenLinkAndStillEnds) {
  travanel_test::TempDir tmp;
  // A .lnk file whose content is no link, with no run-as-admin handler set, goes through the
  // default handling.
  const std::string link = tmp.write("broken.lnk", "not a link");
  // The default exception handler reports the OS error and sets its code.
  EXPECT_EQ(Run({"/SETADMINFLAG", link}), "");
  EXPECT_TRUE(TApplication::Terminated());
  EXPECT_EQ(TApplication::ExitCode(), 13);
}

}  // namespace
}  // namespace qor::app
