// Golden tests of what a user of the Windows build meets, most of them on Linux too: the forms
// a root takes as users type them ("." and ".." inside an absolute path, doubled delimiters);
// under Wine also the Windows forms (the extended-length prefix, a drive root, quoted folders
// that end in a backslash as a batch file passes them: "%~dp0"), the program's own version
// resource and where its property modules are loaded from. And date filters read in the zone the
// rows are shown in, and bzip2 entries of ZIP archives (libzip is built with bzip2 for Windows).
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

class WindowsBuildCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fRoot = real_path(fTmp.mkdir("t"));
    fTmp.write("t/sub/a.txt", "a");
    fTmp.write("t/with space/b.txt", "b");
  }

  // The rows (names) of a run's output, sorted, without title and header.
  static std::string names(const RunResult& pRun) {
    std::string rows;
    for (const auto& line : sorted_rows(strip_bom(pRun.out), 0))
      if (line != "\"Name\"" && !line.starts_with("File List of")) rows += line + "\n";
    return rows;
  }

  // The Windows form of a Linux path under Wine: Z:\tmp\x.
  static std::string windows_path(const std::string& pPath) {
    return "Z:" + replace_all(pPath, "/", "\\");
  }

  TempDir fTmp;
  std::string fRoot;
};

TEST_F(WindowsBuildCliTest, DotsAndDoubledDelimitersNameTheSameFolder) {
  for (const std::string& form : {fRoot + "/../t/sub", fRoot + "/./sub", fRoot + "//sub",
                                  fRoot + "/sub/", fRoot + "/with space/../sub"}) {
    auto r = run_in(fTmp.path(), {"/NOTITLE", "/USECOLUMNS", "Name", form});
    EXPECT_EQ(r.exit_code, 0) << form << "\n" << r.err;
    EXPECT_EQ(names(r), "\"a.txt\"\n") << form;
  }
}

TEST_F(WindowsBuildCliTest, ExtendedLengthPrefixIsAFolderPath) {
  if (!under_wine()) GTEST_SKIP() << "a Windows path form";
  for (const std::string& form : {"\\\\?\\" + windows_path(fRoot + "/sub"),
                                  "\\\\?\\" + windows_path(fRoot + "/sub") + "\\"}) {
    auto r = run_in(fTmp.path(), {"/NOTITLE", "/USECOLUMNS", "Name", form});
    EXPECT_EQ(r.exit_code, 0) << form << "\n" << r.err;
    EXPECT_EQ(names(r), "\"a.txt\"\n") << form;
  }
}

TEST_F(WindowsBuildCliTest, DriveRootRowHasItsAttributesAndFolder) {
  if (!under_wine()) GTEST_SKIP() << "a Windows drive root";
  // The root's own row only (level 0).
  auto r = run_in(fTmp.path(), {"/NOTITLE", "/A", "D", "/MAXLEVEL", "0", "/USECOLUMNS",
                                "Name,Attributes,PathWithoutName", "C:\\"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto rows = sorted_rows(strip_bom(r.out), 1);
  ASSERT_EQ(rows.size(), 1u) << r.out;
  EXPECT_EQ(rows[0], "\"C:\\\",\"D\",\"C:\\\"");
}

TEST_F(WindowsBuildCliTest, QuotedFoldersEndingInABackslashFromABatchFile) {
  if (!under_wine()) GTEST_SKIP() << "a batch file run by cmd";
  // As a user's script names folders: "%~dp0" is the script's folder with a trailing
  // backslash; only the surrounding quotes go, the backslash before them stays.
  fTmp.write(
      "t/list.bat",
      "@\"%TRAVANEL%\" /NOTITLE /USECOLUMNS Name \"%~dp0with space\\\" \"%~dp0..\\t\\sub\"\r\n"
      "@exit /b %ERRORLEVEL%\r\n");
  auto r = run_travanel({"--batch", fRoot + "/list.bat"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  EXPECT_EQ(names(r), "\"a.txt\"\n\"b.txt\"\n");
  fTmp.write("t/here.bat",
             "@\"%TRAVANEL%\" /NOTITLE /USECOLUMNS Name /MAXLEVEL 1 \"%~dp0\"\r\n"
             "@exit /b %ERRORLEVEL%\r\n");
  auto here = run_travanel({"--batch", fRoot + "/here.bat"});
  EXPECT_EQ(here.exit_code, 0) << here.err;
  EXPECT_EQ(names(here), "\"here.bat\"\n\"list.bat\"\n");
}

TEST_F(WindowsBuildCliTest, ExecutableCarriesItsVersion) {
  if (!under_wine()) GTEST_SKIP() << "a version resource of the Windows build";
  const std::string exe = std::getenv("TRAVANEL_WINDOWS_EXE");
  const std::string folder = exe.substr(0, exe.rfind('/'));
  auto r = run_in(fTmp.path(), {"/NOTITLE", "/NOHEADER", "/MAXLEVEL", "1", "/INCLUDE",
                                "travanel.exe", "/USECOLUMNS", "Name,VERSIONS", folder});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto rows = sorted_rows(strip_bom(r.out), 0);
  ASSERT_EQ(rows.size(), 1u) << r.out;
  EXPECT_TRUE(rows[0].starts_with("\"travanel.exe\",\"")) << rows[0];
  EXPECT_TRUE(rows[0].ends_with(".0.0\"")) << rows[0];
}

// A property module is loaded from beside travanel.exe only: one in the current folder (where
// a downloaded file may lie) is never picked up.
TEST_F(WindowsBuildCliTest, PropertyModulesAreNeverLoadedFromTheCurrentFolder) {
  if (!under_wine()) GTEST_SKIP() << "DLLs beside the Windows executable";
  const std::string built = std::getenv("TRAVANEL_WINDOWS_EXE");
  const std::string module = built.substr(0, built.find_last_of('/') + 1) + "travanel_image.dll";
  if (run_shell("test -f " + sh_quote(module)).exit_code != 0)
    GTEST_SKIP() << "this build has no image module";
  fTmp.write("t/pic/photo.jpg", "\xFF\xD8\xFF");
  const std::string alone = fTmp.mkdir("alone") + "/travanel.exe";
  const std::string current = fTmp.mkdir("current");
  ASSERT_EQ(run_shell("cp " + sh_quote(built) + " " + sh_quote(alone) + " && cp " +
                      sh_quote(module) + " " + sh_quote(current))
                .exit_code,
            0);
  auto r =
      run_shell("cd " + sh_quote(current) + " && TRAVANEL_WINDOWS_EXE=" + sh_quote(alone) +
                " TZ=UTC LC_ALL=C " + sh_quote(TRAVANEL_EXE) +
                " /NOTITLE /USECOLUMNS Name,System.Photo.CameraModel " + sh_quote(fRoot + "/pic"));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find(fTmp.path() + "/alone/travanel_image.dll is needed for image properties"),
            std::string::npos)
      << r.err;
}

TEST_F(WindowsBuildCliTest, Bzip2EntriesAreHashed) {
  fTmp.write("z/b.txt", "bzip2 me");
  auto made = run_shell("cd " + sh_quote(fTmp / "z") + " && zip -q -Z bzip2 ../b.zip b.txt");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  auto r = run_travanel({"/NOTITLE", "/NOHEADER", "/USECOLUMNS", "Name,MD5", fTmp / "b.zip"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(join(sorted_rows(strip_bom(r.out), 0)),
            "\"b.txt\",\"c9cb4279c78b675951ad87c2ab66fe47\"\n");
}

TEST_F(WindowsBuildCliTest, DateFiltersUseTheZoneTheRowsAreShownIn) {
  // A zone given by name, with its clock change: 2024-03-01 01:00 in Berlin is 00:00 UTC.
  fTmp.write("t/zone/before.txt", "b");
  fTmp.write("t/zone/after.txt", "a");
  set_times(fRoot + "/zone/before.txt", utc(2024, 2, 29, 23, 30), utc(2024, 2, 29, 23, 30));
  set_times(fRoot + "/zone/after.txt", utc(2024, 3, 1, 0, 30), utc(2024, 3, 1, 0, 30));
  const std::string zone = "TZ=Europe/Berlin LC_ALL=C";
  auto min = run_travanel({"/NOTITLE", "/NOHEADER", "/USECOLUMNS", "Name,LastChange", "/MINDATE",
                           "2024-03-01 01:00", fRoot + "/zone"},
                          zone);
  EXPECT_EQ(min.exit_code, 0) << min.err;
  auto rows = sorted_rows(strip_bom(min.out), 0);
  ASSERT_EQ(rows.size(), 1u) << min.out;
  EXPECT_TRUE(rows[0].starts_with("\"after.txt\",")) << rows[0];
  EXPECT_NE(rows[0].find("2024-03-01 01:30"), std::string::npos) << rows[0];
  auto max = run_travanel(
      {"/NOTITLE", "/NOHEADER", "/USECOLUMNS", "Name", "/MAXDATE", "2024-02-29", fRoot + "/zone"},
      zone);
  EXPECT_EQ(max.exit_code, 0) << max.err;
  EXPECT_EQ(join(sorted_rows(strip_bom(max.out), 0)), "");  // 00:30 on March 1st in Berlin
}

}  // namespace
}  // namespace travanel_test
