#include "sysutils/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using qor::sysutils::IsValidUtf8;
using qor::sysutils::Utf16Length;

TEST(Utf8Test, WellFormedAsUnicodeDefinesIt) {
  struct {
    std::string text;
    bool valid;
    std::size_t units;
  } cases[] = {
      {"", true, 0},
      {"plain.txt", true, 9},
      {"caf\xC3\xA9", true, 4},
      {"\xE2\x82\xAC", true, 1},
      {"\xF0\x9F\x98\x80", true, 2},        // beyond the BMP: a surrogate pair
      {"\xF4\x8F\xBF\xBF", true, 2},        // U+10FFFF
      {"over\xC0\xAFlong.txt", false, 14},  // "/" as two bytes
      {"\xE0\x80\xAF", false, 3},           // "/" as three bytes
      {"\xF0\x80\x80\xAF", false, 4},       // "/" as four bytes
      {"\xED\xA0\x80", false, 3},           // a surrogate, U+D800
      {"\xF4\x90\x80\x80", false, 4},       // beyond U+10FFFF
      {"\xC3", false, 1},                   // cut short
      {"\xFF", false, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
    EXPECT_EQ(Utf16Length(c.text), c.units) << c.text;
  }
}

}  // namespace
