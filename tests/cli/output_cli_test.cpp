// Standard output as a consumer sees it: a closed pipe, a full disk, and names that a CSV
// reader must get back byte for byte.
#include <gtest/gtest.h>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

TEST(OutputCliTest, ClosedPipeEndsQuietly) {
  TempDir tmp;
  std::string root = real_path(tmp.mkdir("root"));
  // Far more rows than a pipe and the output buffer hold.
  for (int i = 0; i < 3000; ++i)
    tmp.write("root/file-with-a-rather-long-name-to-fill-the-pipe-quickly-" + std::to_string(i),
              "");
  std::string status = tmp / "status";
  auto r = run_shell("bash -c " +
                     sh_quote("TZ=UTC LC_ALL=C " + sh_quote(TRAVANEL_EXE) + " " + sh_quote(root) +
                              " | head -1 >/dev/null; echo ${PIPESTATUS[0]} >" + sh_quote(status)));
  EXPECT_EQ(strip_bom(r.err), "");
  std::ifstream in(status);
  int code = -1;
  in >> code;
  EXPECT_EQ(code, 0);
}

TEST(OutputCliTest, FullDiskIsAnError) {
  TempDir tmp;
  std::string root = real_path(tmp.mkdir("root"));
  tmp.write("root/a.txt", "x");
  auto r =
      run_shell("TZ=UTC LC_ALL=C " + sh_quote(TRAVANEL_EXE) + " " + sh_quote(root) + " >/dev/full");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(strip_bom(r.err), "");
}

// The list separator follows the numbers of the user's locale: "," beside a decimal point, ";"
// beside a decimal comma, whichever variable names the locale.
TEST(OutputCliTest, ListSeparatorFollowsTheUsersNumberLocale) {
  TempDir tmp;
  std::string root = real_path(tmp.mkdir("root"));
  tmp.write("root/a.txt", "x");
  const std::string locales = tmp.mkdir("locales");
  const bool german = run_shell("localedef -i de_DE -f UTF-8 " +
                                sh_quote(locales + "/de_DE.UTF-8") + " >/dev/null 2>&1")
                          .exit_code <= 1;
  struct {
    const char* env;
    const char* header;
    bool needs_german;
  } cases[] = {
      {"LANG=C.UTF-8", "\"Name\",\"Size\"", false},
      {"LANG=POSIX LC_TIME=C.utf8", "\"Name\",\"Size\"", false},
      {"LANG=de_DE.UTF-8", "\"Name\";\"Size\"", true},
      {"LANG=C.UTF-8 LC_NUMERIC=de_DE.UTF-8", "\"Name\";\"Size\"", true},
      {"LC_ALL=de_DE.UTF-8 LANG=C.UTF-8", "\"Name\";\"Size\"", true},
  };
  for (const auto& c : cases) {
    if (c.needs_german && !german) continue;
    auto r = run_shell("env -u LC_ALL -u LC_NUMERIC -u LC_TIME LOCPATH=" + sh_quote(locales) +
                       " TZ=UTC " + c.env + " " + sh_quote(TRAVANEL_EXE) +
                       " /USECOLUMNS Name,Size /NOTITLE " + sh_quote(root));
    EXPECT_EQ(r.exit_code, 0) << c.env;
    EXPECT_EQ(strip_bom(r.out).substr(0, std::string(c.header).size()), c.header) << c.env;
  }
}

// Names a CSV reader must get back exactly; the program keeps a name's bytes even when they
// are no UTF-8.
const std::vector<std::string> kAwkwardNames = {
    "with blank.txt",  "quote\"d.txt",          "semi;colon.txt",
    "comma,name.txt",  "line\nbreak.txt",       "carriage\rreturn",
    "bad\xff\xfe.bin", "\xc3\xa9t\xc3\xa9.txt", "'single'",
};

// Reads a listing with Python's csv module and prints each first cell's bytes in hex.
std::string read_back(const std::string& pFile, const std::string& pDelimiter) {
  std::string script =
      "import csv,sys\n"
      "with open(sys.argv[1], encoding='utf-8-sig', errors='surrogateescape', newline='') as f:\n"
      "    for row in csv.reader(f, delimiter=sys.argv[2]):\n"
      "        print(row[0].encode('utf-8', 'surrogateescape').hex(), len(row))\n";
  auto r = run_shell("python3 -c " + sh_quote(script) + " " + sh_quote(pFile) + " " +
                     sh_quote(pDelimiter));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

std::string hex(const std::string& pText) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : pText) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST(OutputCliTest, AwkwardNamesReadBackExactlyByACsvReader) {
  TempDir tmp;
  std::string root = real_path(tmp.mkdir("root"));
  for (const auto& name : kAwkwardNames) tmp.write("root/" + name, "x");
  for (std::string delimiter : {",", ";"}) {
    std::string out = tmp / "list.csv";
    auto r = run_shell("TZ=UTC LC_ALL=C " + sh_quote(TRAVANEL_EXE) + " /NOTITLE /LS " +
                       sh_quote(delimiter) + " /USECOLUMNS Name,Size " + sh_quote(root) + " >" +
                       sh_quote(out));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> expected = {hex("Name") + " 2"};
    for (const auto& name : kAwkwardNames) expected.push_back(hex(name) + " 2");
    std::vector<std::string> got;
    std::string text = read_back(out, delimiter);
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
      got.push_back(text.substr(start, end - start));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], expected[0]);
    std::sort(got.begin() + 1, got.end());
    std::sort(expected.begin() + 1, expected.end());
    EXPECT_EQ(got, expected) << delimiter;
  }
}

}  // namespace
}  // namespace travanel_test
