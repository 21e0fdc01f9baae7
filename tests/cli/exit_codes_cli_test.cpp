// One run per exit code of the program, with the message that goes with it.
#include <gtest/gtest.h>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

TEST(ExitCodesCliTest, EachCodeWithItsMessage) {
  TempDir tmp;
  std::string root = real_path(tmp.mkdir("root"));
  tmp.write("root/a.txt", "hello");
  struct {
    std::vector<std::string> args;
    int exit_code;
    std::string message;  // expected start of the first error message; "" for none
  } cases[] = {
      {{"/USECOLUMNS", "Name", root}, 0, ""},
      {{"/TESTEXCEPTION", root}, 1, "ERRR [] Test exception raised by /TESTEXCEPTION."},
      // A standard option fails in the first phase, outside the listing's guard.
      {{"/USERNAME", "", root},
       1,
       "ERRR [] You must not pass an empty string as value of /USERNAME parameter."},
      {{"/NOTITLE", root + "/missing"},
       3,
       "ERRR [] Error 3: The system cannot find the path specified: " + root + "/missing"},
      {{"/FOO", root}, 87, "ERRR [] Invalid Parameter: /FOO"},
      {{"/qor_Other", root}, 87, "ERRR [] Invalid Parameter: /qor_Other"},
      {{"/QOR_ForceNTEnumerator", "/USECOLUMNS", "Name", root}, 0, ""},
      {{"/SaveSettings", "-Language", "de", "/REMOVECONTEXTMENU", "/ForgetSettings", root}, 0, ""},
      {{"/NOTITLE", root + "/missing.zip"},
       3,
       "ERRR [] Error 3: The system cannot find the path specified: " + root + "/missing.zip"},
      {{"/MAXL", "1", "/MINL", "2", root},
       87,
       "ERRR [] Error 87: The parameter is incorrect: MaxLevel (1) is not allowed to be smaller "
       "than MinLevel (2)."},
      {{"/NOTITLE", "/MINSIZE"}, 160, "ERRR [] Mandatory value missing"},
      {{"/MINSIZE", "1k", root}, 195, "ERRR [] Invalid minimum size: 1k"},
      {{root + "/a.txt"},
       267,
       "ERRR [] Passed File: " + root +
           "/a.txt. This application can scan folders and zip files only"},
      {{"/MINDATE", "2024-13-01", root},
       1901,
       "ERRR [] \r\nFor /MINDATE please use time format \"yyyy-mm-dd\""},
  };
  for (const auto& c : cases) {
    auto r = run_travanel(c.args);
    // A POSIX parent sees the low eight bits of the code: 267 arrives as 11, 1901 as 109.
    EXPECT_EQ(r.exit_code, c.exit_code & 0xFF) << c.args[0] << "\n" << r.err;
    auto lines = messages(r.err);
    if (c.message.empty()) {
      EXPECT_TRUE(lines.empty()) << c.args[0] << "\n" << r.err;
      continue;
    }
    ASSERT_FALSE(lines.empty()) << c.args[0];
    EXPECT_EQ(lines[0].substr(0, c.message.size()), c.message) << c.args[0];
    // A run that ends in a command-line error before any root lists nothing.
    EXPECT_EQ(strip_bom(r.out), "") << c.args[0];
  }
}

TEST(ExitCodesCliTest, CriticalErrorStopsBeforeTheNextRoot) {
  TempDir tmp;
  std::string first = real_path(tmp.mkdir("first"));
  std::string second = real_path(tmp.mkdir("second"));
  tmp.write("second/b.txt", "x");
  auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "Name", first, "/MINSIZE", "x", second});
  EXPECT_EQ(r.exit_code, 195);
  EXPECT_EQ(strip_bom(r.out), "\"Name\"\r\n");
}

TEST(ExitCodesCliTest, UnknownDateFormatIsReportedAndItsValueTakenAsArgument) {
  TempDir tmp;
  std::string root = real_path(tmp.mkdir("root"));
  auto r = run_travanel({"/DATEFORMAT", "Nonsense", root});
  EXPECT_EQ(r.exit_code, 87);
  auto lines = messages(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  EXPECT_EQ(lines[0], "ERRR [] Unknown date format: Nonsense.");
  EXPECT_EQ(lines[1], "ERRR [] Invalid Parameter: Nonsense");
}

}  // namespace
}  // namespace travanel_test
