// The help branch of the program entry.
#include <gtest/gtest.h>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

// The help lines end in \r\n; only this opening is compared, not the whole text.
const std::string kHelpStart =
    "Travanel V5.0\r\n\r\nPrints a list of all files in a file system branch\r\n\r\n"
    "TRAVANEL [/OPTION] Path(s) [>list.csv]\r\n";

TEST(HelpCliTest, QuestionMarkPrintsHelpWithoutPrompt) {
  // With "/?" first, the remaining arguments are ignored, even the unknown /FOO, and standard
  // error stays empty: no prompt.
  auto r = run_travanel({"/?", "ignored", "/FOO"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.substr(0, kBom.size() + kHelpStart.size()), kBom + kHelpStart);
  EXPECT_EQ(strip_bom(r.err), "");
}

TEST(HelpCliTest, NoByteOrderMarkWithNoUtf8Bom) {
  // -noutf8bom still counts after "/?", so the help starts without the byte-order mark.
  auto r = run_travanel({"/?", "-noutf8bom"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.substr(0, kHelpStart.size()), kHelpStart);
}

TEST(HelpCliTest, NoArgumentPrintsHelpAndWaitsForOneLine) {
  // Standard input is /dev/null: end of input counts as Enter.
  auto r = run_travanel({});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.substr(0, kBom.size() + kHelpStart.size()), kBom + kHelpStart);
  EXPECT_EQ(strip_bom(r.err), "Press enter to exit ..\r\n");

  // A line typed at the prompt also ends the wait, and the exit code stays 0.
  r = run_shell("printf 'x\\n' | " + sh_quote(TRAVANEL_EXE));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(strip_bom(r.err), "Press enter to exit ..\r\n");
}

TEST(HelpCliTest, LinuxHelpAndVersionFlags) {
  const std::string help = run_travanel({"/?"}).out;
  // Both flags print exactly what "/?" prints.
  for (const char* flag : {"--help", "-h"}) {
    auto r = run_travanel({flag, "/FOO"});
    EXPECT_EQ(r.exit_code, 0) << flag;
    EXPECT_EQ(r.out, help) << flag;
    EXPECT_EQ(strip_bom(r.err), "") << flag;
  }

  auto r = run_travanel({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBom + "Travanel 5.0\r\n");
  EXPECT_EQ(strip_bom(r.err), "");
}

TEST(HelpCliTest, LinuxFlagsLaterAreUnknownArguments) {
  // Only the first argument is looked at, as for "/?"; the rest of the command line keeps
  // its rules.
  struct {
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {{"/NOTITLE", "--help"}, 3},
      {{"/NOTITLE", "-h"}, 3},
      {{"/NOTITLE", "--version"}, 3},
      {{"--HELP"}, 3},
      {{"--version2", "/NOTITLE"}, 87},
  };
  for (const auto& c : cases) {
    auto r = run_travanel(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0];
    EXPECT_EQ(r.out.find("Travanel"), std::string::npos) << c.args[0];
  }
}

TEST(HelpCliTest, QuestionMarkLaterIsAnUnknownArgument) {
  TempDir tmp;
  auto r = run_travanel({"/NOTITLE", "/?"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out.find("Travanel V"), std::string::npos);
}

}  // namespace
}  // namespace travanel_test
