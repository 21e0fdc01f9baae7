/*
 * Tests the parsers behind switch values (integers, attribute letters, dates, list separators,
 * column lists and date format names) and the conversion from local time to file time. ZoneGuard
 * sets TZ for a scope, so that the conversion runs in a known zone.
 */
#include "app/switch_values.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace qor::app {
namespace {

TEST(SwitchValuesTest, Int32) {
  struct {
    const char* text;
    std::optional<std::int32_t> expected;
  } cases[] = {
      {"0", 0},
      {"5", 5},
      {"+7", 7},
      {"-3", -3},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"++1", std::nullopt},
      {"1x", std::nullopt},
      {" 1", std::nullopt},
      {"1.5", std::nullopt},
      {"abc", std::nullopt},
  };
  // The whole text must be a number: one optional sign, digits only, no blanks, and a value inside
  // 32-bit range. 2147483648 overflows by one.
  for (const auto& c : cases) EXPECT_EQ(ParseInt32(c.text), c.expected) << c.text;
}

TEST(SwitchValuesTest, Int64) {
  // The same rules apply at 64 bits: INT64_MAX parses, one more fails, and a unit suffix is
  // rejected.
  EXPECT_EQ(ParseInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(ParseInt64("-10"), -10);
  EXPECT_EQ(ParseInt64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(ParseInt64("10k"), std::nullopt);
}

TEST(SwitchValuesTest, AttributeFilter) {
  struct {
    const char* text;
    bool valid;
    std::uint32_t bits;
    bool match_all;
  } cases[] = {
      {"RH", true, 0x3, true},
      {"rh", true, 0x3, true},
      {"D", true, 0x10, true},
      {"*", true, 0xDF37, false},
      {"SATQLCOEZPUM", true,
       0x4 | 0x20 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x4000 | 0x8000 | 0x80000 | 0x100000 |
           0x400000,
       true},
      {"I", true, 0x2000, true},
      {"n", true, 0x2000, true},
      {"", true, 0, true},
      {"X", false, 0, false},
      {"HH", false, 0, false},
      {"Hh", false, 0, false},
      {"IN", false, 0, false},
      {"R*", false, 0, false},
  };
  for (const auto& c : cases) {
    auto parsed = ParseAttributeFilter(c.text);
    ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->fAttributes, c.bits) << c.text;
    EXPECT_EQ(parsed->fMatchAll, c.match_all) << c.text;
  }
}

TEST(SwitchValuesTest, Dates) {
  struct {
    const char* text;
    bool valid;
    int y, mo, d, h, mi, s, ms;
  } cases[] = {
      {"2024-03-01", true, 2024, 3, 1, 0, 0, 0, 0},
      {"2024-3-1", true, 2024, 3, 1, 0, 0, 0, 0},
      {"2024-02-29", true, 2024, 2, 29, 0, 0, 0, 0},
      {"2024-03-01 13:45", true, 2024, 3, 1, 13, 45, 0, 0},
      {"2024-03-01 13:45:07", true, 2024, 3, 1, 13, 45, 7, 0},
      {"2024-03-01 13:45:07.250", true, 2024, 3, 1, 13, 45, 7, 250},
      {"2024-13-01", false, 0, 0, 0, 0, 0, 0, 0},
      {"2024-00-10", false, 0, 0, 0, 0, 0, 0, 0},
      {"2023-02-29", false, 0, 0, 0, 0, 0, 0, 0},
      {"2024-04-31", false, 0, 0, 0, 0, 0, 0, 0},
      {"2024/03/01", false, 0, 0, 0, 0, 0, 0, 0},
      {"01.03.2024", false, 0, 0, 0, 0, 0, 0, 0},
      {"2024-03", false, 0, 0, 0, 0, 0, 0, 0},
      {"2024-03-01x", false, 0, 0, 0, 0, 0, 0, 0},
      {"2024-03-01 25:00", false, 0, 0, 0, 0, 0, 0, 0},
      {"2024-03-01 12:60", false, 0, 0, 0, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0, 0, 0, 0},
      {"yesterday", false, 0, 0, 0, 0, 0, 0, 0},
      // Before the first file time: a two-digit year is a typing error, not year 24.
      {"24-03-01", false, 0, 0, 0, 0, 0, 0, 0},
      {"1600-12-31", false, 0, 0, 0, 0, 0, 0, 0},
      {"1601-01-01", true, 1601, 1, 1, 0, 0, 0, 0},
  };
  // Dates are year-month-day with '-', and unpadded parts are allowed. An optional time gives
  // hours and minutes, then seconds and milliseconds. Month, day, hour and minute are
  // range-checked, February 29 passes only in leap years, and years before 1601 fail.
  for (const auto& c : cases) {
    auto parsed = ParseSwitchDate(c.text);
    ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->fYear, c.y) << c.text;
    EXPECT_EQ(parsed->fMonth, c.mo) << c.text;
    EXPECT_EQ(parsed->fDay, c.d) << c.text;
    EXPECT_EQ(parsed->fHour, c.h) << c.text;
    EXPECT_EQ(parsed->fMinute, c.mi) << c.text;
    EXPECT_EQ(parsed->fSecond, c.s) << c.text;
    EXPECT_EQ(parsed->fMillisecond, c.ms) << c.text;
  }
}

class ZoneGuard {
 public:
  // TZ is set and tzset is called, so the local-time functions see the new zone. The old value is
  // kept so it can be restored.
  explicit ZoneGuard(const char* pZone) {
    const char* old = std::getenv("TZ");
    fHad = old != nullptr;
    if (fHad) fOld = old;
    setenv("TZ", pZone, 1);
    tzset();
  }
  // Restores the old TZ, or removes it if none was set, so later tests run in the zone they
  // started with.
  ~ZoneGuard() {
    if (fHad)
      setenv("TZ", fOld.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool fHad = false;
  std::string fOld;
};

TEST(SwitchValuesTest, LocalToFileTimeUsesTheLocalZone) {
  // The Unix seconds of 2024-03-01 00:00 UTC plus the seconds from 1601 to 1970, in 100 ns ticks.
  constexpr std::uint64_t k20240301Utc = (1709251200ULL + 11644473600ULL) * 10000000ULL;
  TLocalDateTime date{2024, 3, 1};
  {
    ZoneGuard zone("UTC");
    EXPECT_EQ(LocalToFileTime(date).fValue, k20240301Utc);
    // The second argument moves the date by whole days, so one day later adds 86400 seconds.
    EXPECT_EQ(LocalToFileTime(date, 1).fValue, k20240301Utc + 86400ULL * 10000000ULL);
  }
  {
    ZoneGuard zone("CET-1");
    // CET-1 is one hour east of UTC, so local midnight falls one hour earlier in UTC.
    EXPECT_EQ(LocalToFileTime(date).fValue, k20240301Utc - 3600ULL * 10000000ULL);
  }
  // A date before 1601 clamps to file time 0.
  EXPECT_EQ(LocalToFileTime(TLocalDateTime{1500, 1, 1}).fValue, 0u);
}

TEST(SwitchValuesTest, MaxDateDayAcrossClockChangeEndsAtLocalMidnight) {
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // 2024-03-31 has 23 hours in this zone.
  auto start = LocalToFileTime(TLocalDateTime{2024, 3, 31});
  auto end = LocalToFileTime(TLocalDateTime{2024, 3, 31}, 1);
  // The day end is local midnight of the next day, not the start plus 24 hours, so the spring
  // clock change makes the day 23 hours long.
  EXPECT_EQ(end.fValue - start.fValue, 23ULL * 3600ULL * 10000000ULL);
}

TEST(SwitchValuesTest, ListSeparator) {
  struct {
    const char* text;
    std::optional<char> expected;
  } cases[] = {
      {"TAB", '\t'}, {"tab", '\t'}, {"TABULATOR", '\t'}, {";x", ';'},
      {",", ','},    {"TA", 'T'},   {"|", '|'},          {"", std::nullopt},
  };
  // TAB and TABULATOR, in any case, give a tab. Otherwise the first character counts, so "TA"
  // gives 'T' and an empty text gives none.
  for (const auto& c : cases) EXPECT_EQ(ListSeparatorFromValue(c.text), c.expected) << c.text;
}

TEST(SwitchValuesTest, SplitColumnList) {
  using V = std::vector<std::string>;
  // Commas split the list and blanks are kept. Quotes group commas and are removed, and a trailing
  // comma or an empty text yields an empty element.
  EXPECT_EQ(SplitColumnList("Size,Name"), (V{"Size", "Name"}));
  EXPECT_EQ(SplitColumnList("Size, Name"), (V{"Size", " Name"}));
  EXPECT_EQ(SplitColumnList("\"FIXCOLUMN a,b\",Name"), (V{"FIXCOLUMN a,b", "Name"}));
  EXPECT_EQ(SplitColumnList("Name"), (V{"Name"}));
  EXPECT_EQ(SplitColumnList("Name,"), (V{"Name", ""}));
  EXPECT_EQ(SplitColumnList(""), (V{""}));
}

TEST(SwitchValuesTest, DateFormatFromName) {
  using sysutils::TDateFormat;
  // Names match in any case and without the df prefix of the enumerators.
  EXPECT_EQ(DateFormatFromName("Date"), TDateFormat::dfDate);
  EXPECT_EQ(DateFormatFromName("datetimeiso"), TDateFormat::dfDateTimeISO);
  EXPECT_EQ(DateFormatFromName("DateTimeISOTZD"), TDateFormat::dfDateTimeISOTZD);
  EXPECT_EQ(DateFormatFromName("DATEISO"), TDateFormat::dfDateISO);
  EXPECT_EQ(DateFormatFromName("TimeLong"), TDateFormat::dfTimeLong);
  EXPECT_EQ(DateFormatFromName("Nonsense"), std::nullopt);
  EXPECT_EQ(DateFormatFromName("dfDate"), std::nullopt);
  EXPECT_EQ(DateFormatFromName(""), std::nullopt);
}

TEST(SwitchValuesTest, TextTests) {
  // Both tests ignore case. EndsWithText needs the suffix at the very end and fails when the text
  // is shorter than the suffix.
  EXPECT_TRUE(ContainsText("/a/B.ZIP/c", ".zip"));
  EXPECT_FALSE(ContainsText("/a/b.zi", ".zip"));
  EXPECT_TRUE(EndsWithText("x.Zip", ".zip"));
  EXPECT_FALSE(EndsWithText("x.zip/d", ".zip"));
  EXPECT_FALSE(EndsWithText("zip", ".zip"));
}

}  // namespace
}  // namespace qor::app
