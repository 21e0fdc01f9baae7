// Golden tests of the property columns: the catalogue, the file-system and volume keys, and
// the values the property readers take from documents and executables.
#include <gtest/gtest.h>

#include <map>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

TEST(PropertiesCliTest, CatalogueListsEveryKeyOnce) {
  auto r = run_travanel({"/PrintShellColumnList"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto lines = crlf_lines(strip_bom(r.out));
  ASSERT_GT(lines.size(), 397u);
  EXPECT_EQ(lines[0], "List of available properties");
  EXPECT_EQ(lines[1], "Canonic name;Title");
  std::map<std::string, std::string> titles;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    auto semi = lines[i].find(';');
    ASSERT_NE(semi, std::string::npos) << lines[i];
    EXPECT_TRUE(titles.emplace(lines[i].substr(0, semi), lines[i].substr(semi + 1)).second)
        << lines[i];
  }
  EXPECT_EQ(titles["System.Size"], "Size");
  EXPECT_EQ(titles["System.Photo.DateTaken"], "Date taken");
  EXPECT_EQ(titles["System.Contact.EmailAddress"], "Email address");
  EXPECT_EQ(titles.count("Name"), 0u);  // the program's own columns are not listed
}

TEST(PropertiesCliTest, UnknownPropertyNameIsRejected) {
  TempDir tmp;
  auto r = run_travanel({"/USECOLUMNS", "Name,System.NoSuchProperty", tmp.path()});
  EXPECT_EQ(r.exit_code, 87);
  EXPECT_NE(r.err.find("Unknown Column: System.NoSuchProperty"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace travanel_test
