// Golden tests of ZIP roots: archives built here with the zip command, listed by the real
// executable.
#include <gtest/gtest.h>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

class ZipCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fRoot = real_path(fTmp.mkdir("root"));
    fTmp.write("src/a/b/c.txt", "hello");
    fTmp.write("src/top.txt", "top!");
    set_times(fTmp / "src/a/b/c.txt", utc(2024, 3, 1, 12, 0, 1), utc(2024, 3, 2));
    set_times(fTmp / "src/top.txt", utc(2024, 3, 5, 23, 59, 58), utc(2024, 3, 6));
    fZip = fRoot + "/t.zip";
    // Stored (-0), no folder entries (-D): sizes are exact, folders come from the names.
    auto r = run_shell("cd " + sh_quote(fTmp / "src") + " && TZ=UTC zip -q -0 -D " +
                       sh_quote(fZip) + " a/b/c.txt top.txt");
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  std::string rows(const RunResult& pResult) {
    return join(sorted_rows(replace_all(strip_bom(pResult.out), fRoot, "<ROOT>"), 1));
  }

  TempDir fTmp;
  std::string fRoot;
  std::string fZip;
};

TEST_F(ZipCliTest, ArchiveListedLikeAFolderTree) {
  auto r = run_travanel({"/NOTITLE", fZip});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  // Exact times from the extended timestamp; no access or creation dates in an archive.
  EXPECT_EQ(rows(r),
            "\"c.txt\",5,2024-03-01 12:00:01,,,\".txt\",\"<ROOT>/t.zip/a/b/\"\n"
            "\"top.txt\",4,2024-03-05 23:59:58,,,\".txt\",\"<ROOT>/t.zip\"\n");
}

TEST_F(ZipCliTest, EntryHashesEqualThoseOfTheFiles) {
  // With folder rows too: the hash is asked through the wrapping enumerators.
  for (bool folder_rows : {false, true}) {
    std::vector<std::string> args = {"/NOTITLE", "/USECOLUMNS", "Name,MD5,SHA256"};
    if (folder_rows) args.insert(args.end(), {"/A", "*"});
    args.push_back(fZip);
    auto r = run_travanel(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string out = rows(r);
    EXPECT_NE(
        out.find("\"c.txt\",\"5d41402abc4b2a76b9719d911017c592\",\"2cf24dba5fb0a30e26e83b2ac5b9e29e"
                 "1b161e5c1fa7425e73043362938b9824\""),
        std::string::npos)
        << folder_rows << out;
  }
}

TEST_F(ZipCliTest, FolderInsideTheArchive) {
  for (const std::string& inner : {"/a", "/A/", "/a/B"}) {
    auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "FullPath,Size,Allocated", fZip + inner});
    EXPECT_EQ(r.exit_code, 0) << inner << r.err;
    EXPECT_EQ(rows(r), "\"<ROOT>/t.zip/a/b/c.txt\",5,5\n") << inner;
  }
}

TEST_F(ZipCliTest, BadArchivesAndMissingFoldersAreReported) {
  std::string not_zip = fTmp.write("root/data.zip", "no archive");
  struct {
    std::string path;
    std::string message;
  } cases[] = {
      {fZip + "/nothere", "The system cannot find the path specified: " + fZip + "/nothere/"},
      {not_zip, "The data is invalid: " + not_zip},
  };
  for (const auto& c : cases) {
    auto r = run_travanel({"/NOTITLE", c.path});
    EXPECT_NE(r.exit_code, 0) << c.path;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(crlf_lines(strip_bom(r.out)).size(), 1u) << r.out;  // the header only
  }
}

TEST_F(ZipCliTest, FolderNamedLikeAnArchiveIsAFolder) {
  fTmp.write("root/dir.zip/inside.txt", "x");
  auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "Name", fRoot + "/dir.zip"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(rows(r), "\"inside.txt\"\n");
}

}  // namespace
}  // namespace travanel_test
