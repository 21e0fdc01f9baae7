// Golden tests of listings: the real executable on fixture trees built here.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <regex>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

// The header of the default columns, in their order.
const std::string kHeader =
    "\"Name\",\"Size\",\"Last Modified\",\"Last Accessed\",\"Creation Date\",\"File "
    "Extension\",\"Folder Path (encoded)\"";

// The creation date is the file system's birth time, which no test can set: any date or
// none becomes <C>.
std::string mask_creation(const std::string& pRow) {
  // The pattern keeps the first four comma-separated fields and the rest, and replaces the fifth,
  // a date or nothing, with <C>. "\"a.txt\",5,M,A,2024-01-01 00:00:00,\".txt\",P" becomes
  // "\"a.txt\",5,M,A,<C>,\".txt\",P".
  static const std::regex kCreation(
      R"(^([^,]*,[^,]*,[^,]*,[^,]*,)(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)?(,.*)$)");
  return std::regex_replace(pRow, kCreation, "$1<C>$3");
}

class ListingCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fRoot = real_path(fTmp.mkdir("root"));
    fTmp.write("root/a.txt", "hello");
    fTmp.write("root/sub/b.csv", "x,y\n");
    // The first time is the last modification and the second the last access, as the expected rows
    // show. The folders are set last because writing files into them changes their times.
    set_times(fRoot + "/a.txt", utc(2024, 3, 1, 12), utc(2024, 3, 2, 8, 30));
    set_times(fRoot + "/sub/b.csv", utc(2024, 3, 5, 23, 59, 59), utc(2024, 3, 6));
    set_times(fRoot + "/sub", utc(2024, 2, 1), utc(2024, 2, 1));
    set_times(fRoot, utc(2024, 2, 1), utc(2024, 2, 1));
  }

  // Standard output with the byte-order mark checked and removed, the root path as <ROOT>
  // and the creation dates masked.
  std::string listing(const RunResult& pResult) const {
    // The byte-order mark is three bytes.
    EXPECT_EQ(pResult.out.compare(0, 3, kBom), 0) << "no byte-order mark";
    std::string text = replace_all(strip_bom(pResult.out), fRoot, "<ROOT>");
    std::string out;
    for (const auto& line : crlf_lines(text)) out += mask_creation(line) + "\n";
    return out;
  }

  TempDir fTmp;
  std::string fRoot;
};

TEST_F(ListingCliTest, DefaultColumnsTitleAndQuoting) {
  auto r = run_travanel({fRoot});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  auto lines = crlf_lines(listing(r));
  std::string text = listing(r);
  // listing() joined the lines with \n; they are turned back into \r\n for sorted_rows, which
  // skips 3 lines: the title, the empty line and the header.
  auto rows = sorted_rows(replace_all(text, "\n", "\r\n"), 3);
  EXPECT_EQ(text.substr(0, text.find(kHeader) + kHeader.size() + 1),
            "File List of <ROOT>\n\n" + kHeader + "\n");
  EXPECT_EQ(join(rows),
            "\"a.txt\",5,2024-03-01 12:00:00,2024-03-02 08:30:00,<C>,\".txt\",\"<ROOT>/\"\n"
            "\"b.csv\",4,2024-03-05 23:59:59,2024-03-06 00:00:00,<C>,\".csv\",\"<ROOT>/sub/\"\n");
}

TEST_F(ListingCliTest, HeaderOncePerTableOfEqualParameters) {
  std::string other = real_path(fTmp.mkdir("other"));
  fTmp.write("other/c.txt", "abc");
  set_times(other + "/c.txt", utc(2024, 3, 1), utc(2024, 3, 1));
  const std::vector<std::string> columns = {"/USECOLUMNS", "Name,Size"};

  // NOTITLE before both roots: one table, one header.
  auto args = columns;
  args.insert(args.end(), {"/NOTITLE", fRoot, other});
  auto r = run_travanel(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto lines = crlf_lines(strip_bom(r.out));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "\"Name\",\"Size\"");
  EXPECT_EQ(join(sorted_rows(strip_bom(r.out), 1)), "\"a.txt\",5\n\"b.csv\",4\n\"c.txt\",3\n");

  // NOTITLE after the roots changes nothing for them: each has its title and header.
  args = columns;
  args.insert(args.end(), {fRoot, other, "/NOTITLE"});
  r = run_travanel(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string text = replace_all(replace_all(strip_bom(r.out), fRoot, "<ROOT>"), other, "<O>");
  auto rows_of_root = text.substr(0, text.find("File List of <O>"));
  // 38 characters cover the title (19), \r\n\r\n (4) and the header "\"Name\",\"Size\"" (13) with
  // its \r\n (2).
  EXPECT_EQ(rows_of_root.substr(0, 38), "File List of <ROOT>\r\n\r\n\"Name\",\"Size\"\r\n");
  EXPECT_NE(text.find("File List of <O>\r\n\r\n\"Name\",\"Size\"\r\n\"c.txt\",3\r\n"),
            std::string::npos)
      << text;
}

TEST_F(ListingCliTest, TabSeparatorWritesNoQuotes) {
  // With a TAB separator no cell is quoted; the Extension column still has the title "File
  // Extension".
  auto r = run_travanel({"/LS", "TAB", "/NOTITLE", "/USECOLUMNS", "Name,Size,Extension", fRoot});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(crlf_lines(strip_bom(r.out))[0], "Name\tSize\tFile Extension");
  EXPECT_EQ(join(sorted_rows(strip_bom(r.out), 1)), "a.txt\t5\t.txt\nb.csv\t4\t.csv\n");
}

TEST_F(ListingCliTest, CurrentFolderWhenNoRootIsNamed) {
  // With no root named, the current folder sub is listed.
  auto r = run_in(fRoot + "/sub", {"/NOTITLE", "/USECOLUMNS", "Name,PathWithoutName"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(replace_all(strip_bom(r.out), fRoot, "<ROOT>"),
            "\"Name\",\"Folder Path (encoded)\"\r\n\"b.csv\",\"<ROOT>/sub/\"\r\n");
}

TEST_F(ListingCliTest, RelativeRootsAreListedInCanonicalForm) {
  // From sub, "../sub/./.." resolves to root, and the title shows that resolved path rather than
  // the text as typed.
  auto r = run_in(fRoot + "/sub", {"/USECOLUMNS", "Name", "../sub/./.."});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(crlf_lines(replace_all(strip_bom(r.out), fRoot, "<ROOT>"))[0], "File List of <ROOT>");
}

TEST_F(ListingCliTest, FilterSwitches) {
  fTmp.write("root/.hidden", "");
  // Mode 0444 makes the file read-only, which /A RH selects together with the hidden mark.
  chmod((fRoot + "/.hidden").c_str(), 0444);
  // Windows keeps "hidden" as an attribute, not in the name: under Wine the Windows build
  // reads it from the extended attribute Wine keeps it in.
  setxattr((fRoot + "/.hidden").c_str(), "user.DOSATTRIB", "0x2", 3, 0);
  // Each case also prints its first two arguments on failure, so every case needs at least two.
  set_times(fRoot + "/.hidden", utc(2024, 3, 2), utc(2024, 3, 2));
  struct {
    std::vector<std::string> args;
    std::string rows;
  } cases[] = {
      {{"/e", "*.csv"}, "\".hidden\"\n\"a.txt\"\n"},  // the switch wins over a path "/e"
      {{"/INCLUDE", "*.csv"}, "\"b.csv\"\n"},
      {{"/F", "*.csv", "/F", "*.txt"}, "\"a.txt\"\n"},  // only the last INCLUDE counts
      {{"/MINSIZE", "5"}, "\"a.txt\"\n"},
      {{"/MAXLEVEL", "1"}, "\".hidden\"\n\"a.txt\"\n"},
      {{"/MINLEVEL", "2"}, "\"b.csv\"\n"},
      {{"/A", "RH"}, "\".hidden\"\n"},
      {{"/A", "D", "/MINLEVEL", "1"}, "\"sub\"\n"},  // folders become rows
      {{"/MINDATE", "2024-03-02"}, "\".hidden\"\n\"b.csv\"\n"},
      {{"/MAXDATE", "2024-03-01"}, "\"a.txt\"\n"},  // the whole day, not later
      {{"/MAXDATE", "2024-03-05"}, "\".hidden\"\n\"a.txt\"\n\"b.csv\"\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"/NOHEADER", "/USECOLUMNS", "Name"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(fRoot);
    auto r = run_travanel(args);
    EXPECT_EQ(r.exit_code, 0) << c.args[0] << r.err;
    EXPECT_EQ(join(sorted_rows(strip_bom(r.out), 0)), c.rows) << c.args[0] << " " << c.args[1];
  }
}

// The switch takes an optional true or false. The root after it must not be taken as that value:
// the run starts in sub, so if fRoot were swallowed, only b.csv would be listed.
TEST_F(ListingCliTest, LegacyEnumeratorKeepsTheRootThatFollowsIt) {
  struct {
    std::vector<std::string> args;
  } cases[] = {{{"/UseLegacyEnumerator", fRoot}},
               {{"/UseLegacyEnumerator", "true", fRoot}},
               {{"/UseLegacyEnumerator", "false", fRoot}}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"/NOHEADER", "/USECOLUMNS", "Name"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run_in(fRoot + "/sub", args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(join(sorted_rows(strip_bom(r.out), 0)), "\"a.txt\"\n\"b.csv\"\n") << c.args[1];
  }
}

TEST_F(ListingCliTest, PropertyCatalogueInsteadOfTheListing) {
  // The catalogue replaces the listing: a.txt is never printed, and the catalogue has more than 10
  // lines.
  auto r = run_travanel({"/PrintShellColumnList", fRoot});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string out = strip_bom(r.out);
  EXPECT_EQ(out.substr(0, 50), "List of available properties\r\nCanonic name;Title\r\n");
  EXPECT_EQ(out.find("a.txt"), std::string::npos);
  EXPECT_GT(crlf_lines(out).size(), 10u);
}

TEST_F(ListingCliTest, DebugLogInTheCurrentFolderIsReplaced) {
  std::string log = fTmp.write("Travanel_debug.log", "earlier run\n");
  // /DEBUG writes to Travanel_debug.log in the current folder. The unknown /FOO ends the run with
  // 87, yet the earlier file has already been overwritten with this run's log, which records the
  // invalid parameter.
  auto r = run_in(fTmp.path(), {"/DEBUG", "/USECOLUMNS", "Name", fRoot, "/FOO", fRoot});
  EXPECT_EQ(r.exit_code, 87) << r.err;
  std::ifstream in(log, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content.find("earlier run"), std::string::npos) << content;
  EXPECT_NE(content.find("Invalid Parameter: /FOO"), std::string::npos) << content;
}

}  // namespace
}  // namespace travanel_test
