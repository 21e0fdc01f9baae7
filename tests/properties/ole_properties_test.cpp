/*
 * Tests ParsePropertySetStream and ReadOleProperties. ParsePropertySetStream reads one OLE
 * property-set stream into a TPropertyValues and writes why it refused a stream into its fault
 * text. ReadOleProperties finds such streams inside a compound file. The streams are built with
 * the test-support helpers, so single fields can be patched. The summary set and the
 * document-summary set can be parsed into the same values one after the other.
 */
#include "properties/ole_properties.hpp"

#include <gtest/gtest.h>

#include "columns/shell_columns.hpp"
#include "support/compound_file.hpp"
#include "support/test_support.hpp"

namespace qor::properties {
namespace {

using metadata::TShellColumns;
namespace t = travanel_test;

TShellColumnId key(const char* pName) { return TShellColumnId::FromString(pName); }

std::string text(const TPropertyValues& pValues, const char* pName) {
  return pValues.Get(key(pName)).ToText();
}

// Views the bytes of a string without copying them, so the string must outlive the span.
std::span<const std::uint8_t> bytes(const std::string& pText) {
  return {reinterpret_cast<const std::uint8_t*>(pText.data()), pText.size()};
}

// A summary set shared by several tests. Ids 2, 4, 5, 8 and 9 are texts, 10, 12 and 13 are times,
// 14 and 15 are integers, and 18 is a wide text. The checks below show which column each id fills.
std::string summary_set() {
  return t::property_set({t::ole_text(2, "Quarterly Report"), t::ole_text(4, "Ada; Charles"),
                          t::ole_text(5, "finance;q3"), t::ole_text(8, "Grace"),
                          t::ole_text(9, "7"), t::ole_time(10, 1200000000),
                          t::ole_time(12, t::ole_ticks(1704164645)),
                          t::ole_time(13, t::ole_ticks(1714979289)), t::ole_int(14, 3),
                          t::ole_int(15, 250), t::ole_wide_text(18, "Writer")});
}

// Id 4 is split into two authors at the semicolon. Id 10 is kept as a raw count, 1200000000, while
// ids 12 and 13 become dates.
TEST(OlePropertiesTest, SummaryAndDocumentSummarySets) {
  TPropertyValues values;
  std::string fault;
  EXPECT_TRUE(ParsePropertySetStream(
      bytes(t::property_set_stream(t::summary_fmtid(), summary_set())), values, fault));
  // The document-summary set gives ids their own meaning: 2 is Category, 14 is Manager, 15 is
  // Company and 7 is SlideCount.
  EXPECT_TRUE(ParsePropertySetStream(
      bytes(t::property_set_stream(
          t::document_summary_fmtid(),
          t::property_set({t::ole_text(2, "Finance"), t::ole_text(14, "Mallory"),
                           t::ole_text(15, "ACME"), t::ole_int(7, 12)}))),
      values, fault))
      << fault;
  EXPECT_EQ(text(values, "System.Title"), "Quarterly Report");
  auto authors = values.Get(TShellColumns::Author());
  ASSERT_EQ(authors.Kind(), TMetaDataValue::TKind::mvArray);
  ASSERT_EQ(authors.AsArray().size(), 2u);
  EXPECT_EQ(authors.AsArray()[1].AsString(), "Charles");
  EXPECT_EQ(values.Get(TShellColumns::Keywords()).AsArray().size(), 2u);
  EXPECT_EQ(text(values, "System.Document.LastAuthor"), "Grace");
  EXPECT_EQ(text(values, "System.Document.RevisionNumber"), "7");
  EXPECT_EQ(values.Get(key("System.Document.TotalEditingTime")).AsInt64(), 1200000000);
  EXPECT_EQ(values.Get(TShellColumns::ContentCreated()).AsDate().ToUnixSeconds(), 1704164645);
  EXPECT_EQ(values.Get(TShellColumns::SaveTime()).AsDate().ToUnixSeconds(), 1714979289);
  EXPECT_EQ(values.Get(key("System.Document.PageCount")).AsInt64(), 3);
  EXPECT_EQ(values.Get(key("System.Document.WordCount")).AsInt64(), 250);
  EXPECT_EQ(text(values, "System.ApplicationName"), "Writer");
  EXPECT_EQ(values.Get(key("System.Category")).AsArray()[0].AsString(), "Finance");
  EXPECT_EQ(text(values, "System.Document.Manager"), "Mallory");
  EXPECT_EQ(text(values, "System.Company"), "ACME");
  EXPECT_EQ(values.Get(key("System.Document.SlideCount")).AsInt64(), 12);
}

// Each stored byte string is decoded by the set's code page into UTF-8. Code page 1200 holds
// UTF-16LE, whose terminating zero is not part of the text.
TEST(OlePropertiesTest, CodePages) {
  struct {
    std::uint16_t fCodePage;
    std::string fStored, fText;
  } const cases[] = {
      {1252, "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
      {28591, "caf\xE9", "caf\xC3\xA9"},
      {65001, "caf\xC3\xA9", "caf\xC3\xA9"},
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {10000, "caf\x8E \xD2", "caf\xC3\xA9 \xE2\x80\x9C"},
      {10007, "\x8F", "\xD0\x9F"},
      {437, "\x82t\xE9", "\xC3\xA9t\xCE\x98"},
      {1252, "\x81", "\xEF\xBF\xBD"},  // a byte the page leaves undefined
      {932, "a\x82\xA0\x93\xFA", "a\xE3\x81\x82\xE6\x97\xA5"},
      {932, "a\x82", "a\xEF\xBF\xBD"},  // cut in the middle of a character
      {936, "\xC4\xE3\xBA\xC3", "\xE4\xBD\xA0\xE5\xA5\xBD"},
      {949, "\xC7\xD1", "\xED\x95\x9C"},
      {950, "\xA4\x40", "\xE4\xB8\x80"},
      {10008, "\xC4\xE3", "\xE4\xBD\xA0"},
      {4711, "caf\xE9", "caf\xC3\xA9"},  // a page nobody knows: its bytes as Latin-1
      {1200, std::string("h\0i\0\0\0", 6), "hi"},
  };
  for (const auto& c : cases) {
    // The stored bytes as they stand (the helper appends a NUL of its own).
    t::OleProperty title{2, t::pad4(t::le16(30) + t::le16(0) +
                                    t::le32(std::uint32_t(c.fStored.size())) + c.fStored)};
    TPropertyValues values;
    std::string fault;
    EXPECT_TRUE(ParsePropertySetStream(
        bytes(t::property_set_stream(t::summary_fmtid(), t::property_set({title}, c.fCodePage))),
        values, fault));
    EXPECT_EQ(text(values, "System.Title"), c.fText) << c.fCodePage;
  }
}

// Counts, offsets and lengths from the file are checked against the stream: hostile values
// give a fault, never a read outside it.
TEST(OlePropertiesTest, HostileStreamsAreRefused) {
  const std::string good = t::property_set_stream(t::summary_fmtid(), summary_set());
  // Overwrites four bytes at pAt with a little-endian value, which turns one field of an otherwise
  // sound stream hostile.
  auto patched = [&](std::size_t pAt, std::uint32_t pValue) {
    std::string s = good;
    s.replace(pAt, 4, t::le32(pValue));
    return s;
  };
  // The stream header holds byte order, version, system id and class id in 2 + 2 + 4 + 16 = 24
  // bytes. The set count follows at 24, one format id at 28 and the set offset at 44, so the set
  // begins at 48.
  const std::size_t set = 48;  // the set's offset in the stream
  // Within the set, the size is at 0, the property count at 4, and eight-byte entries of id and
  // offset start at 8. So set + 8 + 8 * 1 + 4 is the offset field of the second entry.
  struct {
    const char* fName;
    std::string fStream;
  } const cases[] = {
      {"empty", ""},
      {"truncated header", good.substr(0, 20)},
      {"wrong byte order", "\xFF\xFE" + good.substr(2)},
      {"huge set count", patched(24, 0xFFFFFFFF)},
      {"set offset past the stream", patched(44, 0x7FFFFFF0)},
      {"huge set size", patched(set, 0xFFFFFFF0)},
      {"huge property count", patched(set + 4, 0x20000000)},
      {"property offset past the set", patched(set + 8 + 8 * 1 + 4, 0xFFFFFFF8)},
      {"huge string length", patched(set + 8 + 8 * 12 + 12, 0xFFFFFFFF)},
      {"truncated set", good.substr(0, good.size() - 9)},
      {"too many properties",
       t::property_set_stream(t::summary_fmtid(), t::property_set(std::vector<t::OleProperty>(
                                                      2000, t::ole_int(14, 1))))},
  };
  // Each refused stream must also leave a non-empty fault, so a caller can say why it was refused.
  for (const auto& c : cases) {
    TPropertyValues values;
    std::string fault;
    EXPECT_FALSE(ParsePropertySetStream(bytes(c.fStream), values, fault)) << c.fName;
    EXPECT_FALSE(fault.empty()) << c.fName;
  }
  // A text of absurd length is cut, not decoded whole.
  TPropertyValues values;
  std::string fault;
  // A 200000-character title is accepted, but it is cut to 65536 characters.
  EXPECT_TRUE(ParsePropertySetStream(
      bytes(t::property_set_stream(t::summary_fmtid(),
                                   t::property_set({t::ole_text(2, std::string(200000, 'x'))}))),
      values, fault));
  EXPECT_EQ(text(values, "System.Title").size(), 65536u);
}

TEST(OlePropertiesTest, CompoundFiles) {
  // TempDir holds the files written below, and write returns the path of each one.
  t::TempDir tmp;
  std::string doc =
      tmp.write("report.doc",
                t::office_compound_file(summary_set(), t::property_set({t::ole_text(15, "ACME")})));
  TPropertyValues values = ReadOleProperties(doc);
  EXPECT_EQ(text(values, "System.Title"), "Quarterly Report");
  EXPECT_EQ(text(values, "System.Company"), "ACME");

  std::string whole = t::office_compound_file(summary_set(), t::property_set({}));
  // A file cut at 0, 100 or 600 bytes, or at half its size, must give no title rather than fail.
  for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{600}, whole.size() / 2}) {
    std::string cut = tmp.write("cut.doc", whole.substr(0, size));
    EXPECT_TRUE(ReadOleProperties(cut).Get(TShellColumns::Title()).IsNull()) << size;
  }
  // A file that is not a compound file gives empty values.
  EXPECT_TRUE(ReadOleProperties(tmp.write("plain.doc", "{\\rtf1 not a compound file}"))
                  .Get(TShellColumns::Title())
                  .IsNull());
}

}  // namespace
}  // namespace qor::properties
