/*
 * Tests how document properties are read from office XML. ParseXmlDateTime turns XML date texts
 * into file times. ParseOoxmlCore, ParseOoxmlApp and ParseOpenDocumentMeta fill a TPropertyValues
 * from the XML parts of OOXML and OpenDocument files and return false for XML they refuse. Several
 * parsers can fill the same TPropertyValues in turn. ZoneScope sets TZ for the zone-dependent
 * cases and restores it afterwards.
 */
#include "properties/office_properties.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "columns/shell_columns.hpp"
#include "platform/time_zone.hpp"

namespace qor::properties {
namespace {

using metadata::TShellColumns;
using sysutils::TQorFileTime;

// Builds a key from its canonical name, so the checks can name any property as text.
TShellColumnId key(const char* pName) { return TShellColumnId::FromString(pName); }

// Shortcut that compares a property by its display text rather than by its kind.
std::string text(const TPropertyValues& pValues, const char* pName) {
  return pValues.Get(key(pName)).ToText();
}

// A trailing Z and an explicit offset give the same moment: 09:08:09+02:00 minus two hours is
// 07:08:09 UTC, which is 1714979289. Fractional seconds are dropped. Years before the file-time
// epoch are refused, while one second after it gives -11644473599. Trailing text, missing
// separators, or a month or hour out of range all give an empty time.
TEST(OfficePropertiesTest, DateTimes) {
  struct {
    const char* fText;
    std::int64_t fUnix;  // -1: malformed
  } const cases[] = {
      {"2024-05-06T07:08:09Z", 1714979289},
      {"2024-05-06T09:08:09+02:00", 1714979289},
      {"2024-05-06T07:08:09.123Z", 1714979289},
      {"1601-01-01T00:00:01Z", -11644473599},
      {"2024-13-01", -1},
      {"2024-05-06T25:00:00Z", -1},
      {"2024-05-06T07:08:09Zjunk", -1},
      {"20240506", -1},
      {"", -1},
      {"1200-01-01", -1},
  };
  for (const auto& c : cases) {
    TQorFileTime t = ParseXmlDateTime(c.fText);
    // -1 marks a text that must give an empty time rather than a moment.
    if (c.fUnix == -1)
      EXPECT_TRUE(t.IsEmpty()) << c.fText;
    else
      EXPECT_EQ(t.ToUnixSeconds(), c.fUnix) << c.fText;
  }
}

// Sets TZ for one test and reads the zone rules again.
class ZoneScope {
 public:
  explicit ZoneScope(const char* pZone) {
    // The old TZ is copied before setenv, because the pointer getenv returned may not stay valid
    // once the variable changes.
    if (const char* old = std::getenv("TZ")) fOld = old;
    setenv("TZ", pZone, 1);
    // The zone rules are reloaded after each change of TZ; otherwise conversions would keep using
    // the zone read before.
    platform::reload_time_zone_rules();
  }
  ~ZoneScope() {
    // When there was no TZ before, it is removed rather than set empty, so the default zone comes
    // back.
    if (fOld)
      setenv("TZ", fOld->c_str(), 1);
    else
      unsetenv("TZ");
    platform::reload_time_zone_rules();
  }

 private:
  std::optional<std::string> fOld;
};

// A date without a zone is the author's clock time: it is the same moment as that clock
// time in the zone the program runs in, so the listing shows it as written.
TEST(OfficePropertiesTest, ZoneLessDatesAreLocalTime) {
  // Worked case: New York summer time is four hours behind UTC, so 07:08:09 there is 1714979289 +
  // 14400. Tokyo is nine hours ahead, so the same reading there is nine hours earlier. A date
  // alone means local midnight, and a time without seconds has 0 seconds, so 1714979289 - 9 =
  // 1714979280.
  struct {
    const char* fZone;
    const char* fText;
    std::int64_t fUnix;
  } const cases[] = {
      {"UTC", "2024-05-06T07:08:09", 1714979289},
      {"UTC", "2024-05-06T07:08", 1714979280},
      {"UTC", "2024-05-06", 1714953600},
      {"America/New_York", "2024-05-06T07:08:09", 1714979289 + 4 * 3600},  // summer time
      {"America/New_York", "2024-01-06T07:08:09", 1704524889 + 5 * 3600},
      {"America/New_York", "2024-05-06", 1714953600 + 4 * 3600},
      {"America/New_York", "2024-05-06T07:08:09Z", 1714979289},  // a zone keeps its moment
      {"Asia/Tokyo", "2024-05-06T07:08:09", 1714979289 - 9 * 3600},
  };
  for (const auto& c : cases) {
    // The scope is made inside the loop, so each case parses under its own zone and TZ is restored
    // at the end of every iteration.
    ZoneScope zone(c.fZone);
    EXPECT_EQ(ParseXmlDateTime(c.fText).ToUnixSeconds(), c.fUnix) << c.fZone << " " << c.fText;
  }
}

TEST(OfficePropertiesTest, OoxmlCoreAndApp) {
  TPropertyValues values;
  // The title is trimmed. The creator text is split at semicolons, the blanks around each part are
  // removed, and the empty part after the last semicolon is dropped, which gives two authors.
  EXPECT_TRUE(ParseOoxmlCore(
      R"(<?xml version="1.0"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties"
  xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/">
<dc:title> Report </dc:title><dc:subject>Sales</dc:subject><dc:creator>Ada; Charles ;</dc:creator>
<cp:keywords>finance;q3</cp:keywords><dc:description>Draft</dc:description>
<cp:lastModifiedBy>Grace</cp:lastModifiedBy><cp:revision>7</cp:revision>
<dcterms:created>2024-01-02T03:04:05Z</dcterms:created><dcterms:modified>2024-05-06T07:08:09Z</dcterms:modified>
<cp:lastPrinted>2024-02-03T00:00:00Z</cp:lastPrinted></cp:coreProperties>)",
      values));
  // The entity in Company is unescaped. The Company nested in HeadingPairs must not overwrite the
  // top-level one, and Words is not a number.
  EXPECT_TRUE(ParseOoxmlApp(
      R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">
<Company>ACME &amp; Co</Company><Pages>3</Pages><Words>x</Words><TotalTime>2</TotalTime>
<HeadingPairs><Company>nested, not taken</Company></HeadingPairs></Properties>)",
      values));
  EXPECT_EQ(text(values, "System.Title"), "Report");
  EXPECT_EQ(text(values, "System.Subject"), "Sales");
  auto authors = values.Get(TShellColumns::Author());
  ASSERT_EQ(authors.Kind(), TMetaDataValue::TKind::mvArray);
  ASSERT_EQ(authors.AsArray().size(), 2u);
  EXPECT_EQ(authors.AsArray()[1].AsString(), "Charles");
  EXPECT_EQ(values.Get(TShellColumns::Keywords()).AsArray().size(), 2u);
  EXPECT_EQ(text(values, "System.Comment"), "Draft");
  EXPECT_EQ(text(values, "System.Document.LastAuthor"), "Grace");
  EXPECT_EQ(text(values, "System.Document.RevisionNumber"), "7");
  // A date with Z keeps its moment whatever TZ is.
  EXPECT_EQ(values.Get(TShellColumns::SaveTime()).AsDate().ToUnixSeconds(), 1714979289);
  EXPECT_EQ(values.Get(TShellColumns::ContentCreated()).AsDate().ToUnixSeconds(), 1704164645);
  EXPECT_FALSE(values.Get(TShellColumns::LastPrinted()).IsNull());
  EXPECT_EQ(text(values, "System.Company"), "ACME & Co");
  EXPECT_EQ(values.Get(key("System.Document.PageCount")).AsInt64(), 3);
  EXPECT_TRUE(values.Get(key("System.Document.WordCount")).IsNull());  // not a number
  // TotalTime is in minutes and is stored in 100-nanosecond units: 2 * 60 * 10,000,000 =
  // 1,200,000,000.
  EXPECT_EQ(values.Get(key("System.Document.TotalEditingTime")).AsInt64(), 1200000000);
}

TEST(OfficePropertiesTest, OpenDocumentMeta) {
  TPropertyValues values;
  // initial-creator goes to Author and creator goes to LastAuthor. Keywords come from repeated
  // elements, each one trimmed. The dc:title after office:meta is ignored, so Letter stays the
  // title.
  EXPECT_TRUE(ParseOpenDocumentMeta(
      R"(<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/">
<office:meta><dc:title>Letter</dc:title><meta:initial-creator>Alan</meta:initial-creator>
<dc:creator>Joan</dc:creator><dc:date>2023-03-04T05:06:07.5</dc:date>
<meta:keyword>alpha</meta:keyword><meta:keyword> beta </meta:keyword>
<meta:editing-duration>PT1H2M3S</meta:editing-duration>
<meta:document-statistic meta:page-count="2" meta:word-count="50"/></office:meta>
<dc:title>outside the meta element</dc:title></office:document-meta>)",
      values));
  EXPECT_EQ(text(values, "System.Title"), "Letter");
  EXPECT_EQ(values.Get(TShellColumns::Author()).AsArray()[0].AsString(), "Alan");
  EXPECT_EQ(text(values, "System.Document.LastAuthor"), "Joan");
  EXPECT_EQ(values.Get(TShellColumns::SaveTime()).AsDate().ToUnixSeconds(), 1677906367);
  auto keywords = values.Get(TShellColumns::Keywords()).AsArray();
  ASSERT_EQ(keywords.size(), 2u);
  EXPECT_EQ(keywords[1].AsString(), "beta");
  // PT1H2M3S is 3600 + 120 + 3 = 3723 seconds, times 10,000,000 for 100-nanosecond units.
  EXPECT_EQ(values.Get(key("System.Document.TotalEditingTime")).AsInt64(), 3723LL * 10000000);
  // Page and word counts come from attributes of document-statistic, not from elements.
  EXPECT_EQ(values.Get(key("System.Document.PageCount")).AsInt64(), 2);
  EXPECT_EQ(values.Get(key("System.Document.WordCount")).AsInt64(), 50);
}

TEST(OfficePropertiesTest, HostileOrDamagedXmlGivesNoValues) {
  // The DOCTYPE cases must be refused outright. An unclosed element, empty text and text that is
  // not XML fail as well.
  const char* cases[] = {
      // Entity declarations: neither expanded nor loaded.
      R"(<!DOCTYPE r [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<r><title>&b;</title></r>)",
      R"(<!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd">]><r><title>&x;</title></r>)",
      "<r><title>unclosed</r>",
      "",
      "not xml at all",
  };
  for (const char* xml : cases) {
    TPropertyValues values;
    EXPECT_FALSE(ParseOoxmlCore(xml, values)) << xml;
    // A false return must also leave no partial value behind.
    EXPECT_TRUE(values.Get(TShellColumns::Title()).IsNull()) << xml;
  }
}

TEST(OfficePropertiesTest, DeepNestingIsRefused) {
  std::string xml;
  // 200 levels of nesting. The parser refuses a document this deep even though it is well-formed.
  for (int i = 0; i < 200; ++i) xml += "<a>";
  for (int i = 0; i < 200; ++i) xml += "</a>";
  TPropertyValues values;
  EXPECT_FALSE(ParseOoxmlCore(xml, values));
}

}  // namespace
}  // namespace qor::properties
