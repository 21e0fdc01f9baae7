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

  // Skips while the program does not know ZIP roots yet.
  bool zip_roots_supported() {
    auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "Name", fZip});
    return r.err.find("This path type is not supported") == std::string::npos;
  }

  std::string rows(const RunResult& pResult) {
    return join(sorted_rows(replace_all(strip_bom(pResult.out), fRoot, "<ROOT>"), 1));
  }

  TempDir fTmp;
  std::string fRoot;
  std::string fZip;
};

TEST_F(ZipCliTest, ArchiveListedLikeAFolderTree) {
  if (!zip_roots_supported()) GTEST_SKIP() << "ZIP enumerator not registered";
  auto r = run_travanel({"/NOTITLE", fZip});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  // Exact times from the extended timestamp; no access or creation dates in an archive.
  EXPECT_EQ(rows(r),
            "\"c.txt\",5,2024-03-01 12:00:01,,,\".txt\",\"<ROOT>/t.zip/a/b/\"\n"
            "\"top.txt\",4,2024-03-05 23:59:58,,,\".txt\",\"<ROOT>/t.zip\"\n");
}

TEST_F(ZipCliTest, FolderInsideTheArchive) {
  if (!zip_roots_supported()) GTEST_SKIP() << "ZIP enumerator not registered";
  for (const std::string& inner : {"/a", "/A/", "/a/B"}) {
    auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "FullPath,Size,Allocated", fZip + inner});
    EXPECT_EQ(r.exit_code, 0) << inner << r.err;
    EXPECT_EQ(rows(r), "\"<ROOT>/t.zip/a/b/c.txt\",5,5\n") << inner;
  }
}

TEST_F(ZipCliTest, BadArchivesAndMissingFoldersAreReported) {
  if (!zip_roots_supported()) GTEST_SKIP() << "ZIP enumerator not registered";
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
