// The parser's own rules seen from outside: quoting, the ignore list, the credentials.
#include <gtest/gtest.h>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

TEST(CommandLineParserCliTest, ParserRulesEndToEnd) {
  TempDir tmp;
  const std::string root = real_path(tmp.mkdir("root"));
  tmp.write("root/a.txt", "hello");
  struct {
    std::vector<std::string> args;
    int exit_code;
    std::string message;  // the first error message; "" for none
  } cases[] = {
      {{"/INCLUDE",
        "\xE2\x80\x9E"
        "a\xE2\x80\x9D",
        root},
       160,
       "ERRR [] Unsupported quotation marks: \xE2\x80\x9E"
       "a\xE2\x80\x9D"},
      {{"/NOUTF8BOM", "/INCLUDE", "\"*.txt\"", root}, 0, ""},
      {{"/QOR_SomeLibrarySwitch", "5", root}, 0, ""},
      // Standard options fire before the listing switches and end the run as uncaught errors.
      {{"/USERNAME", "", root},
       1,
       "ERRR [] You must not pass an empty string as value of /USERNAME parameter."},
      {{"/PASSWORD", "pw-9f3k", root},
       1,
       "ERRR [] You must not call command line parameter /PASSWORD without defining a user name "
       "via /USERNAME parameter before"},
      {{"/USERNAME", "bob", "/ENCRYPTEDPASSWORD", "Zm9v", root},
       1,
       "ERRR [] Command line parameter /ENCRYPTEDPASSWORD was given but no Crypt Provider "
       "registered."},
  };
  for (const auto& c : cases) {
    auto r = run_travanel(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0] << "\n" << r.err;
    auto lines = messages(r.err);
    if (c.message.empty()) {
      EXPECT_TRUE(lines.empty()) << c.args[0] << "\n" << r.err;
    } else {
      ASSERT_FALSE(lines.empty()) << c.args[0] << "\n" << r.err;
      EXPECT_EQ(lines[0].substr(0, c.message.size()), c.message) << r.err;
    }
  }
}

TEST(CommandLineParserCliTest, PasswordNeverAppears) {
  TempDir tmp;
  const std::string root = real_path(tmp.mkdir("root"));
  // The unknown switch after the password makes the run report an error line.
  auto r = run_travanel({"/USERNAME", "bob", "/PASSWORD", "pw-9f3k", "/FOO", root});
  EXPECT_EQ(r.exit_code, 87) << r.err;
  EXPECT_EQ(r.out.find("pw-9f3k"), std::string::npos);
  EXPECT_EQ(r.err.find("pw-9f3k"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace travanel_test
