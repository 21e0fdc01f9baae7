/*
 * Checks the text helpers that build listing rows. AppendCell appends one cell and doubles inner
 * quotes. With ';' or ',' as separator it quotes text cells always; with TAB it quotes a cell only
 * when it holds a TAB, CR, LF or quote. AppendInt64 writes decimal integers down to the int64
 * minimum. The trim helpers remove blank, control and direction-mark characters from the ends, and
 * AppendUrlEncoded percent-encodes unsafe and non-ASCII bytes.
 */
#include "listing/cell_text.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qor::listing {
namespace {

// Non-text cells are quoted only when their content requires it, and an empty text cell becomes ""
// except under TAB, where it stays empty.
TEST(CellTextTest, QuotingTable) {
  struct {
    std::string_view text;
    bool text_cell;
    char separator;
    std::string_view expected;
  } cases[] = {
      {"plain", true, ';', "\"plain\""},
      {"plain", false, ';', "plain"},
      {"", true, ';', "\"\""},
      {"", false, ';', ""},
      {"a b", true, ',', "\"a b\""},
      {"say \"hi\"", true, ';', "\"say \"\"hi\"\"\""},
      {"\"", true, ';', "\"\"\"\""},
      {"a;b", true, ';', "\"a;b\""},
      {"a,b", true, ',', "\"a,b\""},
      {"line\r\nbreak", true, ',', "\"line\r\nbreak\""},
      // With TAB only cells that would break the line or the cell are quoted.
      {"plain", true, '\t', "plain"},
      {"a;b,c d", true, '\t', "a;b,c d"},
      {"a\tb", true, '\t', "\"a\tb\""},
      {"a\tb", false, '\t', "\"a\tb\""},
      {"a\nb", true, '\t', "\"a\nb\""},
      {"a\rb", true, '\t', "\"a\rb\""},
      {"x\"y", true, '\t', "\"x\"\"y\""},
      {"", true, '\t', ""},
  };
  for (const auto& c : cases) {
    // The "<" prefix shows AppendCell appends to the row instead of replacing it.
    std::string row = "<";
    AppendCell(row, c.text, c.text_cell, c.separator);
    EXPECT_EQ(row, "<" + std::string(c.expected))
        << "text [" << c.text << "] sep " << int(c.separator);
  }
}

TEST(CellTextTest, NameBytesThatAreNoUtf8StayUnchanged) {
  // The name holds invalid and truncated UTF-8 sequences that must be copied byte for byte inside
  // the quotes.
  std::string name = "bad\xff\xfe name\xc3";
  std::string row;
  AppendCell(row, name, true, ',');
  EXPECT_EQ(row, "\"" + name + "\"");
}

TEST(CellTextTest, Int64) {
  std::string row;
  AppendInt64(row, 0);
  row += '|';
  AppendInt64(row, 1234567890123);
  row += '|';
  // The minimum value, whose magnitude does not fit a positive int64, is written correctly.
  AppendInt64(row, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(row, "0|1234567890123|-9223372036854775808");
}

TEST(CellTextTest, FixColumnTrim) {
  struct {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {" Content 1", "Content 1"},
      {"", ""},
      {"   ", ""},
      {"\t\x01x y\x7f\r\n", "x y"},
      {"\xc2\xa0nbsp\xc2\xa0", "nbsp"},
      {"\xc3\xa0", "\xc3\xa0"},  // a letter ending in byte A0 is no blank
  };
  // ASCII blanks, controls, DEL and the UTF-8 no-break space are trimmed. A lone A0 byte that ends
  // a two-byte letter is kept.
  for (const auto& c : cases) EXPECT_EQ(TrimFixColumnText(c.text), c.expected) << c.text;
}

TEST(CellTextTest, DirectionMarks) {
  const std::string lre = "\xe2\x80\xaa", pdf = "\xe2\x80\xac", lro = "\xe2\x80\xad";
  const std::string lrm = "\xe2\x80\x8e", rlm = "\xe2\x80\x8f";
  struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {lre + "abc" + pdf, "abc"},
      {lro + lre + "abc" + pdf + lro, "abc"},
      {lrm + "abc" + lrm, "abc"},
      {lre + lrm + "abc", "abc"},
      {lrm + "a" + rlm + "b" + lrm, lrm + "a" + rlm + "b" + lrm},
      {"a" + lrm + "b", "a" + lrm + "b"},
      {"plain", "plain"},
  };
  // Leading and trailing embedding, override and left-to-right marks are removed. When a
  // right-to-left mark occurs in the text all marks stay, and marks inside plain text are never
  // removed.
  for (const auto& c : cases) EXPECT_EQ(TrimDirectionMarks(c.text), c.expected) << c.text;
}

TEST(CellTextTest, UrlEncoding) {
  struct {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"a b", "a%20b"},
      {"x\"#%'<>y", "x%22%23%25%27%3C%3Ey"},
      {"semi;colon,ok", "semi;colon,ok"},
      {"\xc3\xa4", "%C3%A4"},
      {"\x7f~!", "%7F~!"},
  };
  for (const auto& c : cases) {
    std::string out;
    // Space, quote, '#', '%', apostrophe, '<', '>', DEL and non-ASCII bytes become uppercase hex
    // escapes; ';', ',', '~' and '!' are kept.
    AppendUrlEncoded(out, c.text);
    EXPECT_EQ(out, c.expected);
  }
}

}  // namespace
}  // namespace qor::listing
