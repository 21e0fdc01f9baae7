#include "sysutils/date_utils.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "sysutils/exceptions.hpp"
#include "platform/locale.hpp"
#include "platform/time_zone.hpp"
#include "support/test_support.hpp"
#include "sysutils/date_time_format.hpp"
#include "sysutils/debug_mode.hpp"

namespace qor::sysutils {
namespace {

// Pinned before anything reads the zone rules or the locale.
const bool kEnvironmentPinned = [] {
  setenv("TZ", "UTC", 1);
  setenv("LC_ALL", "C", 1);
  return true;
}();

TQorFileTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return TQorFileTime::FromUnix(DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s);
}

// Switches the zone for one test and back to UTC.
class ZoneScope {
 public:
  explicit ZoneScope(const char* pZone) {
    setenv("TZ", pZone, 1);
    platform::reload_time_zone_rules();
  }
  ~ZoneScope() {
    setenv("TZ", "UTC", 1);
    platform::reload_time_zone_rules();
  }
};

class DateUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kEnvironmentPinned);
    SetFormatSettings(TFormatSettings::FromLocale("C"));
    SetDebugModeForTesting(false);
  }
  void TearDown() override { SetDebugModeForTesting(false); }
};

TEST_F(DateUtilsTest, EveryFormatInTheCLocale) {
  const TQorFileTime t = utc(2024, 3, 7, 14, 5, 9);
  struct {
    TDateFormat format;
    const char* expected;
  } cases[] = {
      {TDateFormat::dfDate, "2024-03-07"},
      {TDateFormat::dfDateTimeShort, "2024-03-07 14:05"},
      {TDateFormat::dfDateTimeLong, "2024-03-07 14:05:09"},
      {TDateFormat::dfDateTimeISO, "2024-03-07T14:05:09"},
      {TDateFormat::dfDateTimeISOTZD, "2024-03-07T14:05:09.000+00:00"},
      {TDateFormat::dfTimeShort, "14:05"},
      {TDateFormat::dfTimeLong, "14:05:09"},
      {TDateFormat::dfDateISO, "2024-03-07"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileTimeToString(t, c.format), c.expected) << static_cast<int>(c.format);
    // No date and the start of 1970 print empty in every format.
    EXPECT_EQ(FileTimeToString(TQorFileTime{}, c.format), "") << static_cast<int>(c.format);
    EXPECT_EQ(FileTimeToString(utc(1970, 1, 1), c.format), "") << static_cast<int>(c.format);
    EXPECT_EQ(FileTimeToString(utc(1960, 5, 1), c.format), "") << static_cast<int>(c.format);
  }
  EXPECT_EQ(FileTimeToString(utc(1970, 1, 1, 0, 0, 1), TDateFormat::dfDateTimeLong),
            "1970-01-01 00:00:01");
  EXPECT_EQ(FileTimeToString(t, true), "2024-03-07 14:05");
  EXPECT_EQ(FileTimeToString(t, false), "2024-03-07");
  EXPECT_EQ(FileTimeToString(TQorFileTime{}, true), "");
}

TEST_F(DateUtilsTest, FormatStringLanguage) {
  const TDateTime t = TDateUtils::EncodeDateTime(2024, 3, 7, 14, 5, 9, 42);
  const TDateTime morning = TDateUtils::EncodeDateTime(2024, 3, 7, 0, 7, 0);
  struct {
    const char* format;
    TDateTime value;
    const char* expected;
  } cases[] = {
      {"yyyy-MM-dd_hh-nn-ss", t, "2024-03-07_14-05-09"},
      {"yy/m/d", t, "24-3-7"},
      {"dd.mm.yyyy hh:mm", t, "07.03.2024 14:05"},
      {"h:nn am/pm", t, "2:05 pm"},
      {"hh:nn A/P", t, "02:05 P"},
      {"h:nn AMPM", t, "2:05 PM"},
      {"h:nn AMPM", morning, "12:07 AM"},
      {"HH:mm", morning, "00:07"},
      {"mmm mmmm ddd dddd", t, "Mar March Thu Thursday"},
      {"yyyy\"T\"hh 'at' nn", t, "2024T14 at 05"},
      {"s.zzz z", t, "9.042 42"},
      {"ddddd", t, "2024-03-07"},
      {"c", t, "2024-03-07 14:05:09"},
      {"c", TDateUtils::EncodeDateTime(2024, 3, 7), "2024-03-07"},
      {"dd.MM.yyyy", TDateUtils::EncodeDateTime(1899, 12, 29, 6), "29.12.1899"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TDateUtils::FormatDateTime(c.format, c.value), c.expected) << c.format;
  EXPECT_EQ(TDateUtils::GetPrefixByDateTime(t), "2024-03-07_14-05-09");
}

TEST_F(DateUtilsTest, SqlTextAndSerialNumbers) {
  EXPECT_DOUBLE_EQ(TDateUtils::EncodeDateTime(1970, 1, 1), kUnixEpochDateTime);
  EXPECT_EQ(TDateUtils::ToSQLString(TDateUtils::EncodeDateTime(2024, 3, 7, 14, 5, 9)),
            "45358.5869097222");
  EXPECT_EQ(TDateUtils::ToSQLString(TDateUtils::EncodeDateTime(2024, 3, 7)), "45358");
  EXPECT_EQ(TDateUtils::ToSQLString(0), "0");
  EXPECT_DOUBLE_EQ(ToUTCDateTime(TQorFileTime::FromUnix(0)).fValue, kUnixEpochDateTime);
  EXPECT_EQ(ToUTCDateTime(TQorFileTime{}).fValue, 0);
  const TQorFileTime t = utc(2024, 3, 7, 14, 5, 9);
  EXPECT_EQ(UTCDateTimeToFileTime(ToUTCDateTime(t)), t);
  EXPECT_EQ(LocalDateTimeToFileTime(FileTimeToLocalDateTime(t)), t);
}

TEST_F(DateUtilsTest, LocalTimeFollowsTheZoneRules) {
  // Central European rules as a POSIX zone string: no zone file needed.
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct {
    TQorFileTime value;
    const char* local;
    const char* tzd;
  } cases[] = {
      {utc(2024, 1, 15, 12), "2024-01-15 13:00:00", "2024-01-15T13:00:00.000+01:00"},
      {utc(2024, 7, 1, 12), "2024-07-01 14:00:00", "2024-07-01T14:00:00.000+02:00"},
      // 1969-12-31 23:30 UTC is already 1970 in Berlin.
      {utc(1969, 12, 31, 23, 30), "1970-01-01 00:30:00", "1970-01-01T00:30:00.000+01:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileTimeToString(c.value, TDateFormat::dfDateTimeLong), c.local);
    EXPECT_EQ(FileTimeToString(c.value, TDateFormat::dfDateTimeISOTZD), c.tzd);
    EXPECT_EQ(LocalDateTimeToFileTime(FileTimeToLocalDateTime(c.value)), c.value);
  }
  // Midnight UTC of 1970-01-01 is 01:00 local: after the start of 1970, so printed.
  EXPECT_EQ(FileTimeToString(utc(1970, 1, 1), TDateFormat::dfDateTimeLong), "1970-01-01 01:00:00");
  EXPECT_EQ(FileTimeToString(utc(1969, 12, 31, 23), TDateFormat::dfDateTimeLong), "");
  // 02:30 does not exist on 2024-03-31: taken with the offset before the change.
  EXPECT_EQ(LocalDateTimeToFileTime(TDateUtils::EncodeDateTime(2024, 3, 31, 2, 30)),
            utc(2024, 3, 31, 1, 30));
  EXPECT_DOUBLE_EQ(TUTCDateTime::FromLocal(TDateUtils::EncodeDateTime(2024, 7, 1, 14)).fValue,
                   TDateUtils::EncodeDateTime(2024, 7, 1, 12));
  EXPECT_EQ(TUTCDateTime::FromLocal(0).fValue, 0);
}

TEST_F(DateUtilsTest, OutOfRangeValuesPrintEmptyOrRaiseInDebugMode) {
  const TQorFileTime huge{0x7FFFFFFFFFFFFFFFULL};  // year 30828
  EXPECT_EQ(FileTimeToLocalDateTime(huge), 0);
  EXPECT_EQ(FileTimeToString(huge, TDateFormat::dfDate), "");
  EXPECT_EQ(TDateUtils::DateTimeToString(1e9, TDateFormat::dfDate), "");
  EXPECT_THROW(TDateUtils::DateTimeToString(1e9, TDateFormat::dfDate, false),
               EInvalidArgumentValue);
  EXPECT_EQ(TDateUtils::DateTimeToString(std::nan(""), TDateFormat::dfDate, false), "");
  SetDebugModeForTesting(true);
  EXPECT_THROW(FileTimeToString(huge, TDateFormat::dfDate), EConvertError);
  EXPECT_THROW(TDateUtils::GetDateFormat(static_cast<TDateFormat>(8)), EUnknownEnumException);
}

TEST_F(DateUtilsTest, ShortDateFormatAndTheSwitchValue) {
  struct {
    const char* short_format;
    const char* separator;
    const char* expected;
  } cases[] = {
      {"M/d/yyyy", "/", "M/d/yyyy"},
      {"dd.MM.yyyy", ".", "dd.MM.yyyy"},
      {"d/m/yy", "-", "d-M-yy"},
  };
  for (const auto& c : cases) {
    SetShortDateFormat(c.short_format);
    SetDateSeparator(c.separator);
    EXPECT_EQ(TDateUtils::GetShortDateFormat(), c.expected) << c.short_format;
  }
  // SHORTDATEFORMAT dd.MM.yyyy while "." is the separator.
  SetDateSeparator(".");
  const std::string converted = TDateUtils::IsoFormatToFormatString("dd.MM.yyyy");
  EXPECT_EQ(converted, "dd/mm/yyyy");
  SetShortDateFormat(converted);
  EXPECT_EQ(FileTimeToString(utc(2024, 3, 7, 14, 5), TDateFormat::dfDate), "07.03.2024");
  EXPECT_EQ(TDateUtils::IsoFormatToFormatString("HH:mm tt"), "HH:nn am/pm");
  EXPECT_EQ(TDateUtils::IsoFormatToFormatString("h:mm t"), "h:nn ap");
}

TEST_F(DateUtilsTest, ComparisonsAndDistances) {
  const TQorFileTime a = utc(2024, 3, 7, 12);
  const TQorFileTime b{a.fValue + 95ULL * 60 * 10000000};  // 95 minutes later
  EXPECT_EQ(CompareFileTimes(a, b, 1), -1);
  EXPECT_EQ(CompareFileTimes(b, a, 1), 1);
  EXPECT_EQ(CompareFileTimes(a, b, 95ULL * 60 * 10000000 + 1), 0);
  EXPECT_EQ(SecondsBetween(a, b), 5700);
  EXPECT_EQ(MinutesBetween(b, a), 95);
  EXPECT_EQ(HoursBetween(a, b), 2);
  EXPECT_EQ(TDateUtils::Compare(1.0, 1.4, 0.5), 0);
  EXPECT_EQ(TDateUtils::Compare(1.0, 1.6, 0.5), -1);
  EXPECT_EQ(TDateUtils::Compare(2.0, 1.0, 0), 1);
  EXPECT_EQ(TDateUtils::Compare(0.1 + 0.2, 0.3, 0), 0);
}

TEST_F(DateUtilsTest, HumanReadableDistances) {
  const TQorFileTime now = FileTimeNow();
  auto ago = [&](std::uint64_t pSeconds) {
    return TQorFileTime{now.fValue - pSeconds * 10000000ULL};
  };
  EXPECT_EQ(FileTimeToHumanReadable(ago(1)), "Just now");
  EXPECT_EQ(FileTimeToHumanReadable(ago(1), 30), "");
  EXPECT_EQ(FileTimeToHumanReadable(ago(5 * 60 + 10)), "5 minutes ago");
  EXPECT_EQ(FileTimeToHumanReadable(ago(3 * 3600 + 60)), "3 hours ago");
  EXPECT_EQ(FileTimeToHumanReadable(ago(48 * 3600)),
            FileTimeToString(ago(48 * 3600), TDateFormat::dfDateTimeShort));
  EXPECT_EQ(FileTimeToHumanReadable(ago(200 * 3600)),
            FileTimeToString(ago(200 * 3600), TDateFormat::dfDate));
}

TEST_F(DateUtilsTest, MissingLocaleFallsBackToTheCLocale) {
  for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
    const platform::TLocaleInfo info = platform::locale_info_for(name);
    EXPECT_EQ(info.fShortDateFormat, "yyyy-mm-dd") << name;
    EXPECT_EQ(info.fDateSeparator, "-") << name;
    EXPECT_EQ(info.fLongTimeFormat, "HH:mm:ss") << name;
    EXPECT_EQ(info.fShortTimeFormat, "HH:mm") << name;
    EXPECT_EQ(info.fListSeparator, ",") << name;
  }
}

TEST_F(DateUtilsTest, ListSeparatorSetting) {
  EXPECT_EQ(platform::user_locale_info().fListSeparator, ",");
  SetListSeparator("\t");
  EXPECT_EQ(GetListSeparator(), "\t");
  SetListSeparator(";");
  EXPECT_EQ(GetListSeparator(), ";");
}

TEST(LocalePatternTest, StrftimePatternsMapToLocalePatterns) {
  struct {
    const char* strftime;
    const char* expected;
  } cases[] = {
      {"%d.%m.%Y", "dd.MM.yyyy"},
      {"%m/%d/%Y", "MM/dd/yyyy"},
      {"%Y-%m-%d", "yyyy-MM-dd"},
      {"%T", "HH:mm:ss"},
      {"%H:%M:%S", "HH:mm:ss"},
      {"%I:%M:%S %p", "h:mm:ss tt"},
      {"%r", "h:mm:ss tt"},
      {"%d/%m/%y", "dd/MM/yy"},
      {"%H.%M.%S %Z", "HH.mm.ss"},
      {"%e de %B", "d \"de\" MMMM"},
      {"%Oy年%m月%d日", "yy年MM月dd日"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::strftime_to_locale_pattern(c.strftime), c.expected) << c.strftime;
}

// Real locales compiled into a private folder, so the machine's own locales do not matter.
// They are read in a child process: LOCPATH changes how the C library finds locales for the
// rest of the process.
class RealLocaleTest : public DateUtilsTest {
 protected:
  static void SetUpTestSuite() {
    fLocales = std::make_unique<travanel_test::TempDir>();
    for (const char* name : {"de_DE", "en_US"}) {
      std::string cmd = "localedef -i " + std::string(name) + " -f UTF-8 " +
                        (*fLocales / (std::string(name) + ".UTF-8"));
      if (travanel_test::run_shell(cmd).exit_code > 1) fAvailable = false;
    }
  }
  static void TearDownTestSuite() { fLocales.reset(); }
  void SetUp() override {
    DateUtilsTest::SetUp();
    if (!fAvailable) GTEST_SKIP() << "localedef cannot build the test locales";
  }
  // The texts pBody computes with the test locales, one per line.
  static std::vector<std::string> in_child(const std::function<std::vector<std::string>()>& pBody) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      setenv("LOCPATH", fLocales->path().c_str(), 1);
      std::string text;
      for (const auto& line : pBody()) text += line + "\n";
      ssize_t written = write(fds[1], text.data(), text.size());
      _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string text;
    char buf[1024];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, n);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    std::vector<std::string> lines;
    for (std::size_t pos = 0, next; (next = text.find('\n', pos)) != std::string::npos;
         pos = next + 1)
      lines.push_back(text.substr(pos, next - pos));
    return lines;
  }
  static inline std::unique_ptr<travanel_test::TempDir> fLocales;
  static inline bool fAvailable = true;
};

TEST_F(RealLocaleTest, GermanAndUsSettings) {
  const auto texts = in_child([] {
    const TQorFileTime t = utc(2024, 3, 7, 14, 5, 9);
    std::vector<std::string> out;
    SetFormatSettings(TFormatSettings::FromLocale("de_DE.UTF-8"));
    out.push_back(CurrentFormatSettings()->fDecimalSeparator);
    out.push_back(platform::locale_info_for("de_DE.UTF-8").fListSeparator);
    for (TDateFormat f : {TDateFormat::dfDate, TDateFormat::dfDateTimeShort,
                          TDateFormat::dfDateTimeISO, TDateFormat::dfDateISO})
      out.push_back(FileTimeToString(t, f));
    out.push_back(TDateUtils::ToSQLString(TDateUtils::EncodeDateTime(2024, 3, 7, 14, 5, 9)));
    SetFormatSettings(TFormatSettings::FromLocale("en_US.UTF-8"));
    out.push_back(platform::locale_info_for("en_US.UTF-8").fListSeparator);
    for (TDateFormat f :
         {TDateFormat::dfTimeShort, TDateFormat::dfDate, TDateFormat::dfDateTimeISO})
      out.push_back(FileTimeToString(t, f));
    return out;
  });
  const std::vector<std::string> expected = {",",
                                             ";",
                                             "07.03.2024",
                                             "07.03.2024 14:05",
                                             "2024-03-07T14:05:09",
                                             "2024-03-07",
                                             "45358.5869097222",
                                             ",",
                                             "2:05 PM",
                                             "03/07/2024",
                                             "2024-03-07T14:05:09"};
  EXPECT_EQ(texts, expected);
}

}  // namespace
}  // namespace qor::sysutils
