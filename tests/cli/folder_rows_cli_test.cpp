// Golden tests of folder rows: each folder after its contents with the sums of what was
// walked below it, the root folder last.
#include <gtest/gtest.h>

#include <unistd.h>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

const std::string kColumns = "Name,Size,Files,Folders,LastChange,DirLevel";

class FolderRowsCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fRoot = real_path(fTmp.mkdir("data"));
    file("a", 100, utc(2024, 1, 1));
    file("b", 50, utc(2024, 1, 2));
    file("sub/c", 10, utc(2024, 1, 3));
  }

  void file(const std::string& pRelative, std::size_t pSize, std::time_t pTime) {
    set_times(fTmp.write("data/" + pRelative, std::string(pSize, 'x')), pTime, pTime);
  }
  // Folder times last: creating items inside a folder changes them.
  void folder_times() {
    set_times(fRoot + "/sub", utc(2023, 3, 3), utc(2023, 3, 3));
    set_times(fRoot, utc(2025, 6, 1), utc(2025, 6, 1));
  }

  std::vector<std::string> rows(const std::vector<std::string>& pSwitches) {
    std::vector<std::string> args = {"/NOTITLE", "/USECOLUMNS", kColumns};
    args.insert(args.end(), pSwitches.begin(), pSwitches.end());
    args.push_back(fRoot);
    auto r = run_travanel(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(strip_bom(r.err), "");
    auto lines = crlf_lines(strip_bom(r.out));
    if (!lines.empty()) lines.erase(lines.begin());  // the header
    return lines;
  }

  TempDir fTmp;
  std::string fRoot;
};

// The position of the row that starts with pName.
std::size_t position(const std::vector<std::string>& pRows, const std::string& pName) {
  for (std::size_t i = 0; i < pRows.size(); ++i)
    if (pRows[i].starts_with("\"" + pName + "\",")) return i;
  return std::string::npos;
}

TEST_F(FolderRowsCliTest, FoldersCarryTheSumsOfTheirContents) {
  folder_times();
  auto lines = rows({"/A", "*"});
  ASSERT_EQ(lines.size(), 5u);
  // The root folder comes last, a folder after its contents.
  EXPECT_EQ(lines.back(), "\"data\",160,3,1,2025-06-01 00:00:00,0");
  EXPECT_LT(position(lines, "c"), position(lines, "sub"));
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(join(lines),
            "\"a\",100,0,0,2024-01-01 00:00:00,1\n"
            "\"b\",50,0,0,2024-01-02 00:00:00,1\n"
            "\"c\",10,0,0,2024-01-03 00:00:00,2\n"
            "\"data\",160,3,1,2025-06-01 00:00:00,0\n"
            // The folder shows its newest content's date, newer than its own.
            "\"sub\",10,1,0,2024-01-03 00:00:00,1\n");
}

TEST_F(FolderRowsCliTest, FoldersOnlyWithTheDirectoryLetter) {
  folder_times();
  auto lines = rows({"/A", "D"});
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(join(lines),
            "\"data\",160,3,1,2025-06-01 00:00:00,0\n"
            "\"sub\",10,1,0,2024-01-03 00:00:00,1\n");
}

TEST_F(FolderRowsCliTest, MinimumLevelOneHasNoRootRow) {
  folder_times();
  auto lines = rows({"/A", "*", "/MINLEVEL", "1"});
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(join(lines),
            "\"a\",100,0,0,2024-01-01 00:00:00,1\n"
            "\"b\",50,0,0,2024-01-02 00:00:00,1\n"
            "\"c\",10,0,0,2024-01-03 00:00:00,2\n"
            "\"sub\",10,1,0,2024-01-03 00:00:00,1\n");
}

TEST_F(FolderRowsCliTest, EmptyLinkedAndExcludedFolders) {
  fTmp.mkdir("data/empty");
  set_times(fRoot + "/empty", utc(2022, 5, 5), utc(2022, 5, 5));
  ASSERT_EQ(symlink((fRoot + "/sub").c_str(), (fRoot + "/link").c_str()), 0);
  set_times(fRoot + "/link", utc(2021, 1, 1), utc(2021, 1, 1));
  file("skip/big", 5000, utc(2024, 2, 2));
  set_times(fRoot + "/skip", utc(2020, 1, 1), utc(2020, 1, 1));
  folder_times();
  auto lines = rows({"/A", "*", "/E", "skip"});
  EXPECT_EQ(lines.back().substr(0, 15), "\"data\",160,3,4,");
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(join(lines),
            "\"a\",100,0,0,2024-01-01 00:00:00,1\n"
            "\"b\",50,0,0,2024-01-02 00:00:00,1\n"
            "\"c\",10,0,0,2024-01-03 00:00:00,2\n"
            // The excluded folder is neither walked nor printed, but counts as a folder.
            "\"data\",160,3,4,2025-06-01 00:00:00,0\n"
            // An empty folder keeps its own date.
            "\"empty\",0,0,0,2022-05-05 00:00:00,1\n"
            // A link to a folder is not entered: one folder, nothing inside counted.
            "\"link\",0,0,0,2021-01-01 00:00:00,1\n"
            "\"sub\",10,1,0,2024-01-03 00:00:00,1\n");
}

TEST_F(FolderRowsCliTest, WithoutFolderRowsFilesOnly) {
  auto lines = rows({});
  std::sort(lines.begin(), lines.end());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("\"a\",100,"));
  EXPECT_TRUE(lines[1].starts_with("\"b\",50,"));
  EXPECT_TRUE(lines[2].starts_with("\"c\",10,"));
}

// A wildcard root names no existing path; the command line takes it as a folder root when
// the part before the wildcard is a folder (or an archive), and the walk filters it.
class WildcardRootCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fRoot = real_path(fTmp.mkdir("root"));
    for (const char* name : {"a.dat", "y.txt", "x.txt/inner.dat", "sub/c.txt", "sub/d.dat"})
      fTmp.write(std::string("src/") + name, "12345");
    fZip = fRoot + "/t.zip";
    auto r = run_shell("cd " + sh_quote(fTmp / "src") + " && zip -q -0 -D " + sh_quote(fZip) +
                       " a.dat y.txt x.txt/inner.dat sub/c.txt sub/d.dat");
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  std::string rows(const std::string& pRoot, const std::vector<std::string>& pSwitches = {},
                   bool pInFolder = false) {
    const std::string base = pInFolder ? real_path(fTmp / "src") : fZip;
    // Counts only where folders are listed: without, they are the enumerator's own.
    std::vector<std::string> args = {
        "/NOTITLE", "/USECOLUMNS",
        pSwitches.empty() ? "FullPath,Size" : "FullPath,Size,Files,Folders"};
    args.insert(args.end(), pSwitches.begin(), pSwitches.end());
    args.push_back(base + pRoot);
    auto r = run_travanel(args);
    EXPECT_EQ(r.exit_code, 0) << pRoot << r.err;
    return join(sorted_rows(replace_all(strip_bom(r.out), base, "<ZIP>"), 1));
  }

  TempDir fTmp;
  std::string fRoot;
  std::string fZip;
};

TEST_F(WildcardRootCliTest, OnlyMatchingItemsAtTheTopLevel) {
  struct {
    const char* root;
    const char* rows;
  } cases[] = {
      // The contents of a matching folder are not filtered.
      {"/*.txt", "\"<ZIP>/x.txt/inner.dat\",5\n\"<ZIP>/y.txt\",5\n"},
      {"/?.dat", "\"<ZIP>/a.dat\",5\n"},
      {"/*",
       "\"<ZIP>/a.dat\",5\n\"<ZIP>/sub/c.txt\",5\n\"<ZIP>/sub/d.dat\",5\n"
       "\"<ZIP>/x.txt/inner.dat\",5\n\"<ZIP>/y.txt\",5\n"},
      // A wildcard in an inner component: each component filters its own level.
      {"/s*b/*.txt", "\"<ZIP>/sub/c.txt\",5\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rows(c.root), c.rows) << c.root;
    EXPECT_EQ(rows(c.root, {}, true), c.rows) << "folder " << c.root;
  }
}

TEST_F(WildcardRootCliTest, FolderRowsSumOnlyWhatMatched) {
  EXPECT_EQ(rows("/*.txt", {"/A", "*"}),
            "\"<ZIP>/*.txt\",10,2,1\n"
            "\"<ZIP>/x.txt/\",5,1,0\n"
            "\"<ZIP>/x.txt/inner.dat\",5,0,0\n"
            "\"<ZIP>/y.txt\",5,0,0\n");
}

}  // namespace
}  // namespace travanel_test
