/*
 * Checks the help text line by line: its exact line count, the title built from the version macro,
 * selected lines verbatim and the indentation of continuation lines. Every line must end in CR LF,
 * and the text may hold no tab. VersionLine must be the name, a blank and the version, followed by
 * CR LF.
 */
#include "app/help_text.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "travanel_version.hpp"

namespace qor::app {
namespace {

// Splits at CR LF; a bare LF or CR anywhere fails the test.
std::vector<std::string> lines_of(const std::string& pText) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < pText.size()) {
    std::size_t end = pText.find("\r\n", pos);
    // Breaking right after the failure stops the loop, so a missing final CR LF is reported once
    // instead of the code reading past the text.
    EXPECT_NE(end, std::string::npos) << "text does not end with CR LF";
    if (end == std::string::npos) break;
    std::string line = pText.substr(pos, end - pos);
    // A CR or LF left inside a line means a line end other than CR LF.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    lines.push_back(line);
    pos = end + 2;
  }
  return lines;
}

TEST(HelpText, FrameAndVersion) {
  auto lines = lines_of(HelpText());
  // 113 lines with an empty last one means the text ends in CR LF CR LF.
  ASSERT_EQ(lines.size(), 113u);
  EXPECT_EQ(lines[0], std::string("Travanel V") + TRAVANEL_VERSION);
  EXPECT_EQ(lines[0], "Travanel V5.0");
  EXPECT_EQ(lines[2], "Prints a list of all files in a file system branch");
  EXPECT_EQ(lines[4], "TRAVANEL [/OPTION] Path(s) [>list.csv]");
  EXPECT_EQ(lines[111],
            "                 VERSIONS        Extracts the version number of binary files.");
  EXPECT_EQ(lines[112], "");
  // The text may hold no tabs, because the column check in ColumnsOfOptionBlocks counts blanks
  // only.
  EXPECT_EQ(HelpText().find('\t'), std::string::npos);
}

TEST(HelpText, VersionLineForVersionFlag) {
  EXPECT_EQ(VersionLine(), std::string("Travanel ") + TRAVANEL_VERSION + "\r\n");
}

TEST(HelpText, SelectedLinesExact) {
  auto lines = lines_of(HelpText());
  ASSERT_EQ(lines.size(), 113u);
  const struct {
    int fLine;  // 1-based
    const char* fText;
  } cases[] = {
      {8,
       "/ADDITIONALCOLUMNS Includes a set of comma-separated columns. For accepted columns, "
       "see /USECOLUMNS"},
      {12, "                 Travanel /ATTRIBUTEFILTER RH"},
      {21, "                 P               Sparse files"},
      {27, "/DATEFORMAT      Allows to specify a format for date values. Possible formats are: "},
      {37, "                 *\\System32\\*.DLL may be used as well."},
      {45, "                 *\\System32\\*.DLL may be used as well."},
      {48, "                 By default the list separator from the \"Regional Settings\" of "},
      {55, "                 will be displayed. Use format \"yyyy-mm-dd\""},
      {57, "/MAXLEVEL        Only files whose directoy level is below or equal to the given value"},
      {79,
       "/PRINTSHELLCOLUMNLIST Prints a list of all shell columns available for the specified "
       "folder."},
      {86, "                                 for each file."},
      {96,
       "                                 For example: /USECOLUMNS \"Name,Size,FixColumn "
       "Content 1,Allocated,FixColumn Content 2\""},
      {109, "                 PATHWITHOUTNAME Shows the containing path of each file."},
  };
  for (const auto& c : cases) EXPECT_EQ(lines[c.fLine - 1], c.fText) << c.fLine;
}

TEST(HelpText, ColumnsOfOptionBlocks) {
  // Continuation lines start after 17 blanks, those of the column list after 33.
  auto lines = lines_of(HelpText());
  for (std::size_t i = 7; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.empty() || l[0] == '/') continue;
    std::size_t indent = l.find_first_not_of(' ');
    EXPECT_TRUE(indent == 17u || (i >= 83 && indent == 33u)) << i + 1 << ": " << l;
  }
  for (int line : {84, 85, 101, 112}) EXPECT_NE(lines[line - 1][33], ' ') << line;
}

}  // namespace
}  // namespace qor::app
