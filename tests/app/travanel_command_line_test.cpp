/*
 * Drives TTravanelCommandLineHandler through a real parser. fire runs the initialize phase,
 * registers the listing handlers and fires the create phase, and it turns a critical parser
 * exception into an outcome. The tests then read the handler's current parameters, or the global
 * list separator, which later calls replace. Each fire starts from the defaults again, as
 * OutputSwitches shows when /ISO follows /NOHEADER.
 */
#include "app/travanel_command_line.hpp"

#include <gtest/gtest.h>

#include "sysutils/exceptions.hpp"
#include "columns/view_type.hpp"
#include "sysutils/command_line.hpp"
#include "sysutils/format_settings.hpp"

namespace qor::app {
namespace {

using metadata::FromViewType;
using metadata::TViewType;

// The result of one fire: the exit code, either returned by the create phase or carried by the
// critical exception, together with its message.
struct TOutcome {
  bool critical = false;
  std::int32_t exit_code = 0;
  std::string message;
};

// Fires the listing phase over the arguments with a parser of its own.
TOutcome fire(std::vector<std::string> pArgs) {
  // The program name goes first, as in argv, both for the process arguments and for the parser.
  pArgs.insert(pArgs.begin(), "travanel");
  sysutils::SetProcessArguments(pArgs);
  auto parser = std::make_shared<TQorCommandLineParser>();
  parser->SetParams(pArgs);
  // As main does: the first phase passes before the listing handlers exist.
  parser->FireMoment(tmInitialize);
  TTravanelCommandLineHandler::InitializeParameters(parser);
  TOutcome outcome;
  try {
    // Only the parser's critical exception is caught, so any other exception leaves fire.
    outcome.exit_code = parser->FireMoment(tmCreate);
  } catch (const ECommandLineParserCriticalException& e) {
    outcome.critical = true;
    outcome.exit_code = e.exit_code();
    outcome.message = e.what();
  }
  return outcome;
}

const listing::TPrintTravanelParameters& current() {
  return TTravanelCommandLineHandler::CurrentParameters();
}

TEST(TravanelCommandLineTest, CriticalErrors) {
  const std::string attribute_message =
      "\r\nFor /ATTRIBUTEFILTER please only insert one of the following Parameters: \r\n"
      "readonly (R), hidden  (H), system (S), folder (D), archive (A),\r\n"
      "compressed (C), sparse (P), temporary (T), offline (O),\r\n"
      "reparse point (L) and encrypted (E) or use asterisk to output all files\r\n"
      "and folders (*).\r\n";
  struct {
    std::vector<std::string> args;
    std::int32_t exit_code;
    std::string message;
  } cases[] = {
      {{"/MINSIZE", "1k", "/NOTITLE"}, 195, "Invalid minimum size: 1k"},
      {{"/MP", "long", "/NOTITLE"}, 87, "Invalid minimum path length: long"},
      {{"/MAXLEVEL", "x", "/NOTITLE"}, 87, "Invalid value for maximum level: x"},
      {{"/minl", "1.5", "/NOTITLE"}, 87, "Invalid value for minimum level: 1.5"},
      {{"/MAXLEVEL", "1", "/MINLEVEL", "2", "/NOTITLE"},
       87,
       "Error 87: The parameter is incorrect: MaxLevel (1) is not allowed to be smaller than "
       "MinLevel (2)."},
      {{"-MINL", "2", "-MAXL", "1", "/NOTITLE"},
       87,
       "Error 87: The parameter is incorrect: MaxLevel (1) is not allowed to be smaller than "
       "MinLevel (2)."},
      {{"/MINDATE", "2024-13-01", "/NOTITLE"},
       1901,
       "\r\nFor /MINDATE please use time format \"yyyy-mm-dd\"\r\n"},
      {{"/MAXDATE", "01.03.2024", "/NOTITLE"},
       1901,
       "\r\nFor /MAXDATE please use time format \"yyyy-mm-dd\"\r\n"},
      {{"/A", "X", "/NOTITLE"}, 87, attribute_message},
      {{"/ATTRIBUTEFILTER", "HH", "/NOTITLE"}, 87, attribute_message},
      {{"/FOO", "/NOTITLE"}, 87, "Invalid Parameter: /FOO"},
      {{"/NOTITLE", "/FOO"}, 3, "Error 3: The system cannot find the path specified: /FOO"},
      {{"/DATEFORMAT", "Nonsense", "/NOTITLE"}, 87, "Invalid Parameter: Nonsense"},
      {{"/NOTITLE", "/?"}, 3, "Error 3: The system cannot find the path specified: /?"},
      {{"/MINSIZE"}, 160, "Mandatory value missing"},
  };
  // Switches match in any case, by abbreviation, and with '-' as well as '/'. An unknown switch is
  // an invalid parameter (87) unless it comes last, where it is taken as a path that does not
  // exist (3). A switch without its value gives 160.
  for (const auto& c : cases) {
    auto outcome = fire(c.args);
    EXPECT_TRUE(outcome.critical) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(outcome.exit_code, c.exit_code) << c.args[0];
    EXPECT_EQ(outcome.message, c.message) << c.args[0];
  }
}

TEST(TravanelCommandLineTest, TestExceptionIsNoParserError) {
  // ETestException is not the critical parser exception, so it passes through fire to the test.
  EXPECT_THROW(fire({"/TESTEXCEPTION"}), ETestException);
}

TEST(TravanelCommandLineTest, OutputSwitches) {
  ASSERT_FALSE(fire({"/NOHEADER", "-notitle", "/DATEFORMAT", "DateISO"}).critical);
  EXPECT_FALSE(current().IncludeHeader);
  EXPECT_FALSE(current().IncludeTitle);
  EXPECT_EQ(current().TimeFormat, sysutils::TDateFormat::dfDateISO);
  // No path argument is given, so no root is recorded.
  EXPECT_FALSE(TTravanelCommandLineHandler::RootGiven());

  ASSERT_FALSE(fire({"/ISO"}).critical);
  EXPECT_TRUE(current().IncludeHeader);
  EXPECT_EQ(current().TimeFormat, sysutils::TDateFormat::dfDateTimeISO);
}

TEST(TravanelCommandLineTest, DatabaseTargetAndCatalogue) {
  sysutils::SetListSeparator(",");
  ASSERT_FALSE(fire({"/SQLiteTarget", "/data/./x/../list.db", "/PrintShellColumnList"}).critical);
  // The target path is made canonical, and the switch turns the header off and sets the separator
  // to ";".
  EXPECT_EQ(current().SQLiteTarget, "/data/list.db");
  EXPECT_FALSE(current().IncludeHeader);
  EXPECT_TRUE(current().PrintShellColumnList);
  EXPECT_EQ(sysutils::GetListSeparator(), ";");
  // A later LISTSEPARATOR changes it again.
  ASSERT_FALSE(fire({"/SQLiteTarget", "list.db", "/LS", "TAB"}).critical);
  EXPECT_EQ(sysutils::GetListSeparator(), "\t");
}

TEST(TravanelCommandLineTest, ListSeparator) {
  struct {
    std::string value;
    std::string expected;
  } cases[] = {{"tab", "\t"}, {"TABULATOR", "\t"}, {";x", ";"}, {"|", "|"}};
  for (const auto& c : cases) {
    sysutils::SetListSeparator(",");
    ASSERT_FALSE(fire({"/LS", c.value}).critical);
    EXPECT_EQ(sysutils::GetListSeparator(), c.expected) << c.value;
  }
  // An empty value names no character: the separator stays (the parser then takes the
  // empty argument for a missing path).
  sysutils::SetListSeparator(",");
  fire({"/LISTSEPARATOR", ""});
  EXPECT_EQ(sysutils::GetListSeparator(), ",");
}

TEST(TravanelCommandLineTest, ColumnsKeepCanonicalOrderUseColumnsTheGivenOne) {
  ASSERT_FALSE(fire({"/USECOLUMNS", "Size,Name"}).critical);
  // USECOLUMNS keeps the order in which the columns are given.
  EXPECT_EQ(current().Columns(), (metadata::TMetaDataArray{FromViewType(TViewType::vt_Size),
                                                           FromViewType(TViewType::vt_Name)}));
  // COLUMNS lists Size first, yet the result is Name then Size.
  ASSERT_FALSE(fire({"/USECOLUMNS", "Name", "/COLUMNS", "Size,Name"}).critical);
  EXPECT_EQ(current().Columns(), (metadata::TMetaDataArray{FromViewType(TViewType::vt_Name),
                                                           FromViewType(TViewType::vt_Size)}));
}

TEST(TravanelCommandLineTest, UnknownColumnLeavesColumnsAndEndsInUnknownParameter) {
  auto outcome = fire({"/COLUMNS", "Size,Bogus", "/NOTITLE"});
  // The whole value is echoed in the message, and COLUMNS leaves the 7 default columns in place.
  EXPECT_EQ(outcome.exit_code, 87);
  EXPECT_EQ(outcome.message, "Invalid Parameter: Size,Bogus");
  EXPECT_EQ(current().Columns().size(), 7u);

  // USECOLUMNS keeps what it appended before the unknown name.
  fire({"/USECOLUMNS", "Size,Bogus,Name", "/NOTITLE"});
  EXPECT_EQ(current().Columns(), (metadata::TMetaDataArray{FromViewType(TViewType::vt_Size)}));
}

TEST(TravanelCommandLineTest, FullPathAndNamedColumns) {
  ASSERT_FALSE(fire({"/FullPath", "/DL", "/FIXCOLUMN"}).critical);
  const auto& columns = current().Columns();
  auto has = [&](TViewType pType) {
    return std::find(columns.begin(), columns.end(), FromViewType(pType)) != columns.end();
  };
  // FullPath shows DisplayPath instead of Name and PathWithoutName, /DL adds DirLevel, and
  // /FIXCOLUMN sets FixColumnPID to 1. This gives 8 columns, with Size still among them.
  EXPECT_FALSE(has(TViewType::vt_Name));
  EXPECT_FALSE(has(TViewType::vt_PathWithoutName));
  EXPECT_TRUE(has(TViewType::vt_DisplayPath));
  EXPECT_TRUE(has(TViewType::vt_DirLevel));
  EXPECT_TRUE(has(TViewType::vt_Size));
  EXPECT_EQ(current().FixColumnPID, 1);
  EXPECT_EQ(columns.size(), 8u);
}

TEST(TravanelCommandLineTest, FiltersAddPredicates) {
  // The attribute, size, path length, both dates and the include patterns each add one predicate,
  // making 6.
  ASSERT_FALSE(fire({"/A", "RH", "/MS", "10", "/MP", "5", "/MD", "2024-03-01", "/MAXDATE",
                     "2024-03-02", "/INCLUDE", "*.txt", "/INCLUDE", "*.csv"})
                   .critical);
  EXPECT_EQ(current().PredicateCount(), 6);  // a repeated INCLUDE replaces its patterns
  // IncludeFolders is off for a letter filter such as RH and on for "*".
  EXPECT_FALSE(current().IncludeFolders);

  ASSERT_FALSE(fire({"/A", "*", "/E", "tmp", "/E", "cache"}).critical);
  EXPECT_TRUE(current().IncludeFolders);
  EXPECT_EQ(current().PredicateCount(), 2);
  // The two /E values share one predicate, which is stored second and is also held as
  // ExcludeFilterPredicate.
  EXPECT_EQ(current().ExcludeFilterPredicate, current().FilterPredicates[1]);
}

TEST(TravanelCommandLineTest, LegacyEnumeratorValue) {
  struct {
    std::vector<std::string> args;
    bool legacy;
  } cases[] = {
      {{"/UseLegacyEnumerator"}, true},
      {{"/UseLegacyEnumerator", "true"}, true},
      {{"/UseLegacyEnumerator", "False"}, false},
      {{"/UseLegacyEnumerator", "0"}, false},
  };
  // The value is optional: a lone switch or true turns legacy on, and False or 0 turn it off.
  for (const auto& c : cases) {
    ASSERT_FALSE(fire(c.args).critical) << c.args.size();
    EXPECT_EQ(current().EnumeratorOptions.Flags.contains(enumerators::heoLegacy), c.legacy);
  }
  // A value that is no Boolean word is dispatched as an argument of its own.
  auto outcome = fire({"/UseLegacyEnumerator", "/nonexistent-root"});
  // The root cannot be found, which gives exit code 3, yet the switch has already turned legacy
  // on.
  EXPECT_EQ(outcome.exit_code, 3);
  EXPECT_TRUE(current().EnumeratorOptions.Flags.contains(enumerators::heoLegacy));
}

}  // namespace
}  // namespace qor::app
