/*
 * Drives TQorCommandLineParser through its phases with recording callbacks and checks what each
 * argument becomes: a switch handler call, a parent's child, a folder, file or shell item, or an
 * unknown argument with its position. The fixture sends messages to RecordingHandler, which splits
 * error-level text from the rest. It also prepends the program name, so the first test argument is
 * position 1. The ParserRaw tests call the static helpers on token lists directly, with "exe" as
 * the first token.
 */
#include "app/command_line_parser.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/application.hpp"
#include "app/crypt_provider.hpp"
#include "app/run_as_admin_hook.hpp"
#include "sysutils/exceptions.hpp"
#include "diagnostics/message_manager.hpp"
#include "metadata/user.hpp"
#include "support/test_support.hpp"
#include "sysutils/date_utils.hpp"
#include "sysutils/format_settings.hpp"

namespace qor::app {
namespace {

using diagnostics::TMessageLevel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Message sink that keeps every written message in order: in errors when its level is mlError, in
// others otherwise. Its category and level setters do nothing, and it always reports mlDebug.
class RecordingHandler : public diagnostics::IMessageHandler {
 public:
  std::vector<std::string> GetCategories() const override { return {}; }
  TMessageLevel GetMessageLevel() const override { return TMessageLevel::mlDebug; }
  void SetCategories(const std::vector<std::string>&) override {}
  void SetMessageLevel(TMessageLevel) override {}
  void Write(const std::string& pMessage, const std::string&, TMessageLevel pLevel,
             const std::string&) override {
    (pLevel == TMessageLevel::mlError ? errors : others).push_back(pMessage);
  }
  std::vector<std::string> errors, others;
};

class ParserTest : public ::testing::Test {
 protected:
  // TApplication::Reset runs before and after each test so a termination or exit code set by one
  // test does not reach the next.
  void SetUp() override {
    TApplication::Reset();
    handler = std::make_shared<RecordingHandler>();
    diagnostics::TMessageManager::Enregister(handler);
    parser.SetOnParameterNotKnown(unknown_recorder());
  }
  void TearDown() override {
    diagnostics::TMessageManager::Deregister(handler);
    TApplication::Reset();
  }
  // New arguments; nothing fired yet.
  void RawArgs(std::vector<std::string> pArgs) {
    // The program name takes index 0, which makes the first test argument position 1 in every
    // expectation.
    pArgs.insert(pArgs.begin(), "travanel");
    parser.SetParams(std::move(pArgs));
  }
  // New arguments with tmInitialize fired before any handler is set, as the program does;
  // the unknown-parameter recorder is set afterwards for the next pass.
  void Args(std::vector<std::string> pArgs) {
    RawArgs(std::move(pArgs));
    // Clearing the handler first keeps arguments left over by tmInitialize out of unknown, so only
    // the tmCreate pass under test records them.
    parser.SetOnParameterNotKnown(nullptr);
    EXPECT_EQ(parser.FireMoment(tmInitialize), 0);
    parser.SetOnParameterNotKnown(unknown_recorder());
  }
  TCommandLineEvent unknown_recorder() {
    return [this](const std::string& pArg, std::int32_t pPos) {
      unknown.push_back(pArg + "@" + std::to_string(pPos));
    };
  }
  // Registers NAME recording "NAME=value" on every firing.
  void Record(const std::string& pName, TValueExpected pHasValue,
              TTimeMoments pMoments = {tmCreate}, bool pIsParent = true) {
    parser.RegisterCmdLineSwitch(
        pName,
        [this](const ICommandLineItemPtr& pItem) {
          // The value is empty for a switch that took none, which gives entries such as FLAG=.
          fired.push_back(pItem->GetParameter() + "=" + pItem->GetValue());
        },
        pMoments, pHasValue, pIsParent);
  }
  // Runs a phase expecting a critical error; returns its exit code (-1 when none).
  int FireExpectingCritical(TTimeMoment pMoment) {
    try {
      parser.FireMoment(pMoment);
    } catch (const ECommandLineParserCriticalException& e) {
      // The exit code carried by the exception, such as 160 or 87, is what the tests compare.
      return e.exit_code();
    }
    return -1;
  }

  TQorCommandLineParser parser;
  std::shared_ptr<RecordingHandler> handler;
  std::vector<std::string> fired, unknown;
};

struct ValueCase {
  std::vector<std::string> args;
  std::vector<std::string> fired;
  std::vector<std::string> unknown;
};

TEST_F(ParserTest, SwitchFormsAndValues) {
  // All cases share the registrations below and get fresh arguments. Names match in any case after
  // / or -. One pair of enclosing double quotes is stripped, except from a two-character value. An
  // unregistered switch or a negative number counts as a value. NAME=value and a + prefix are no
  // switch forms, so they go to unknown. A veOptional switch takes the next argument when one
  // follows.
  const ValueCase cases[] = {
      {{"/include", "x"}, {"INCLUDE=x"}, {}},
      {{"-INCLUDE", "x"}, {"INCLUDE=x"}, {}},
      {{"/Include", "\"a b\""}, {"INCLUDE=a b"}, {}},
      {{"/INCLUDE", "\"a\""}, {"INCLUDE=a"}, {}},
      {{"/INCLUDE", "\"\""}, {"INCLUDE=\"\""}, {}},  // too short to dequote
      {{"/INCLUDE", "a\"b\"c"}, {"INCLUDE=a\"b\"c"}, {}},
      {{"/INCLUDE", "/X"}, {"INCLUDE=/X"}, {}},  // an unregistered switch is a value
      {{"/INCLUDE", "-5"}, {"INCLUDE=-5"}, {}},
      {{"/INCLUDE=x"}, {}, {"/INCLUDE=x@1"}},
      {{"+INCLUDE", "x"}, {}, {"+INCLUDE@1", "x@2"}},
      {{"a", "/FLAG", "b"}, {"FLAG="}, {"a@1", "b@3"}},
      {{"/OPT", "val", "/OPT"}, {"OPT=val", "OPT="}, {}},
  };
  Record("INCLUDE", veYes);
  Record("FLAG", veNo);
  Record("OPT", veOptional);
  for (const auto& c : cases) {
    fired.clear();
    unknown.clear();
    Args(c.args);
    EXPECT_EQ(parser.FireMoment(tmCreate), 0);
    EXPECT_EQ(fired, c.fired) << c.args[0];
    EXPECT_EQ(unknown, c.unknown) << c.args[0];
  }
  // None of these forms counts as an error.
  EXPECT_THAT(handler->errors, IsEmpty());
}

struct CriticalCase {
  std::vector<std::string> args;
  int exit_code;
  std::string message;
};

TEST_F(ParserTest, CriticalErrorsCarryExitCodes) {
  // A veYes switch lacks its value when nothing, a registered switch or an ignored switch follows
  // it. A value framed by the byte sequences shown is refused. A child switch with no parent
  // before it gives 87. A validator that returns false gives 160 and names the switch in quotes.
  const CriticalCase cases[] = {
      {{"/INCLUDE"}, 160, "Mandatory value missing"},
      {{"/INCLUDE", "/FLAG"}, 160, "Mandatory value missing"},
      {{"/INCLUDE", "/NOUTF8BOM"}, 160, "Mandatory value missing"},
      {{"/INCLUDE", "\xE2\x80\x9Ex\xE2\x80\x9D"},
       160,
       "Unsupported quotation marks: \xE2\x80\x9Ex\xE2\x80\x9D"},
      {{"/INCLUDE", "\x93x\x94"}, 160, "Unsupported quotation marks: \x93x\x94"},
      {{"/CHILD", "v"}, 87, "Child-switch without parent detected: CHILD"},
      {{"/CHECKED", "bad"}, 160, "Commandline arguments invalid for parameter:\"CHECKED\""},
  };
  Record("INCLUDE", veYes);
  Record("FLAG", veNo);
  Record("CHILD", veYes, {tmCreate}, false);
  // Registered as ignored without a value, so /NOUTF8BOM counts as a switch and cannot serve as
  // the value of /INCLUDE.
  parser.RegisterParametersToIgnore({"NOUTF8BOM"}, false);
  parser.RegisterCmdLineSwitch(
      "CHECKED", [](const ICommandLineItemPtr&) {}, {tmCreate}, veYes, true,
      [](const ICommandLineItemPtr& pItem) { return pItem->GetValue() != "bad"; });
  for (const auto& c : cases) {
    handler->errors.clear();
    // With RawArgs, tmInitialize has not fired yet, so FireMoment(tmCreate) runs it first.
    RawArgs(c.args);
    EXPECT_EQ(FireExpectingCritical(tmCreate), c.exit_code) << c.message;
    // Exactly one error-level message reaches the handler in each case.
    EXPECT_THAT(handler->errors, ElementsAre(c.message));
  }
  // The critical error ends the pass, so a /FLAG after a faulty /INCLUDE never fires either.
  EXPECT_THAT(fired, IsEmpty());
}

TEST_F(ParserTest, TypographicQuotesInsideAValueAreFine) {
  Record("INCLUDE", veYes);
  // Quote bytes that only end the value, with none opening it, pass through unchanged.
  Args({"/INCLUDE", "a\xE2\x80\x9C"});
  EXPECT_EQ(parser.FireMoment(tmCreate), 0);
  EXPECT_THAT(fired, ElementsAre("INCLUDE=a\xE2\x80\x9C"));
}

TEST_F(ParserTest, ParentsCollectTheirChildren) {
  std::vector<std::string> seen;
  // A parent's handler receives the child items that followed it, each with its own value and
  // position. -child matches CHILD in any case. rest, after the last child's value, is not a
  // child.
  parser.RegisterCmdLineSwitch(
      "PARENT",
      [&seen](const ICommandLineItemPtr& pItem) {
        seen.push_back("PARENT=" + pItem->GetValue());
        for (const auto& child : pItem->GetChildren())
          seen.push_back(child->GetParameter() + "=" + child->GetValue() + "@" +
                         std::to_string(child->GetPosition()));
      },
      {tmCreate}, veOptional);
  Record("CHILD", veYes, {tmCreate}, false);
  Args({"/PARENT", "p", "/CHILD", "a", "-child", "b", "rest"});
  EXPECT_EQ(parser.FireMoment(tmCreate), 0);
  EXPECT_THAT(seen, ElementsAre("PARENT=p", "CHILD=a@3", "CHILD=b@5"));
  EXPECT_THAT(fired, IsEmpty());  // children never fire by themselves
  EXPECT_THAT(unknown, ElementsAre("rest@7"));
}

TEST_F(ParserTest, IgnoreListAndLibrarySwitches) {
  // After RegisterStandardOptions, /NOUTF8BOM, -debugmode and /DEBUGLOG are not reported as
  // unknown. The true flag lets /SKIPVALUE swallow the next argument, hidden. A leading / in the
  // name given here is accepted.
  parser.RegisterStandardOptions();
  parser.RegisterParametersToIgnore({"/SKIPVALUE"}, true);
  Args({"/NOUTF8BOM", "-debugmode", "/DEBUGLOG", "/SKIPVALUE", "hidden", "/QOR_ForceNTEnumerator",
        "-QOR_Level", "5", "/QOR_Flag", "/other", "/qor_lower", "-Qor_Mixed", "plain"});
  parser.SetOnParameterNotKnown(unknown_recorder());
  EXPECT_EQ(parser.FireMoment(tmCreate), 0);
  // -QOR_Level takes 5 along with it, so 5 is not reported, while /other after /QOR_Flag still is.
  // /qor_lower and -Qor_Mixed differ from QOR_ in case and stay unknown.
  EXPECT_THAT(unknown, ElementsAre("/other@10", "/qor_lower@11", "-Qor_Mixed@12", "plain@13"));
}

TEST_F(ParserTest, IgnoredNamesCannotBeRegisteredAndViceVersa) {
  // Each refusal in this test is logged below error level and leaves the earlier registration in
  // force.
  parser.RegisterParametersToIgnore({"NOUTF8BOM"}, false);
  Record("NOUTF8BOM", veNo);
  Record("INCLUDE", veYes);
  // INCLUDE keeps its normal registration; A, listed before it, does become ignorable.
  parser.RegisterParametersToIgnore({"A", "INCLUDE", "B"}, false);
  Args({"/NOUTF8BOM", "/A", "/B"});
  EXPECT_EQ(parser.FireMoment(tmCreate), 0);
  // NOUTF8BOM stays ignored, so the refused normal handler never records.
  EXPECT_THAT(fired, IsEmpty());
  // B came after the refused name and was not added.
  EXPECT_THAT(unknown, ElementsAre("/B@3"));
  EXPECT_THAT(handler->others,
              ElementsAre("Parameter NOUTF8BOM was already registered as an ignorable switch. "
                          "It cannot be registered as a normal switch again.",
                          "Parameter INCLUDE was already registered as a normal switch. "
                          "It cannot be registered as an ignorable switch again."));
}

TEST_F(ParserTest, FoldersFilesAndShellItemsAreDispatched) {
  // Existing paths are sorted by kind: a folder goes to the folder handler and a file to the file
  // handler, each with its position appended directly. A path that does not exist goes to unknown.
  travanel_test::TempDir tmp;
  const std::string folder = tmp.mkdir("sub"), file = tmp.write("f.txt", "x");
  std::vector<std::string> seen;
  // The handlers are set after Args, yet both paths reach them, so the dispatch happens in the
  // tmCreate pass.
  Args({folder, file, tmp / "missing"});
  parser.SetOnFolderFound([&seen](const std::string& a, std::int32_t p) {
    seen.push_back("D:" + a + std::to_string(p));
  });
  parser.SetOnFileFound([&seen](const std::string& a, std::int32_t p) {
    seen.push_back("F:" + a + std::to_string(p));
  });
  EXPECT_EQ(parser.FireMoment(tmCreate), 0);
  EXPECT_THAT(seen, ElementsAre("D:" + folder + "1", "F:" + file + "2"));
  EXPECT_THAT(unknown, ElementsAre(tmp / "missing" + "@3"));

  seen.clear();
  unknown.clear();
  Args({"mtp:dev", "nothing"});
  // With an item-id-list handler, parsable arguments go there and the rest stays unknown.
  struct Item : IQorItemIdList {
    bool IsFolder() const override { return true; }
    std::string DisplayPath() const override { return "Device/Folder"; }
  };
  // A non-null result turns the argument into an item that goes to the item handler with the
  // argument. nullptr leaves the argument to the other checks, and nothing ends up unknown at
  // position 2.
  parser.SetItemIdListParser([](const std::string& a) -> IQorItemIdListPtr {
    return a.starts_with("mtp:") ? std::make_shared<Item>() : nullptr;
  });
  parser.SetOnItemIdListFound(
      [&seen](const std::string& a, std::int32_t, const IQorItemIdListPtr& l) {
        seen.push_back("I:" + a + ":" + l->DisplayPath());
      });
  parser.FireMoment(tmCreate);
  EXPECT_THAT(seen, ElementsAre("I:mtp:dev:Device/Folder"));
  EXPECT_THAT(unknown, ElementsAre("nothing@2"));
}

TEST_F(ParserTest, WebDavRootsAreShellItemsWithoutAParser) {
  // With no item-id-list parser set, an https URL and a UNC path with @SSL still become folder
  // items whose display path is the argument itself; //nohost/share stays unknown.
  std::vector<std::string> seen;
  Args({"https://dav.example/x", "\\\\dav@SSL\\x", "//nohost/share"});
  parser.SetOnItemIdListFound(
      [&seen](const std::string& a, std::int32_t, const IQorItemIdListPtr& l) {
        seen.push_back(a + (l->IsFolder() ? " folder " : " ") + l->DisplayPath());
      });
  parser.FireMoment(tmCreate);
  EXPECT_THAT(seen, ElementsAre("https://dav.example/x folder https://dav.example/x",
                                "\\\\dav@SSL\\x folder \\\\dav@SSL\\x"));
  EXPECT_THAT(unknown, ElementsAre("//nohost/share@3"));
}

TEST_F(ParserTest, PhasesFireOnceAndInOrder) {
  std::vector<std::string> order;
  // Each switch belongs to one phase, and the arguments come in the reverse of the phase order.
  for (auto [name, moment] :
       {std::pair{"INIT", tmInitialize}, {"CREATE", tmCreate}, {"SHOW", tmShow}})
    parser.RegisterCmdLineSwitch(
        name, [&order, n = std::string(name)](const ICommandLineItemPtr&) { order.push_back(n); },
        {moment}, veNo);
  RawArgs({"/SHOW", "/CREATE", "/INIT"});
  EXPECT_EQ(parser.FireMoment(tmShow), 0);  // fires the skipped phases first
  EXPECT_THAT(order, ElementsAre("INIT", "CREATE", "SHOW"));
  // Phases that have already fired do nothing when asked again, so the handler count stays at
  // three.
  EXPECT_EQ(parser.FireMoment(tmCreate), 0);
  EXPECT_EQ(parser.FireMoment(tmShow), 0);
  EXPECT_EQ(order.size(), 3u);
  // After these passes, tmShow reports as used and tmHide, which no switch names, does not.
  EXPECT_TRUE(parser.IsTimeMomentUsed(tmShow));
  EXPECT_FALSE(parser.IsTimeMomentUsed(tmHide));
}

TEST_F(ParserTest, OtherPhasesSkipSwitchAndValue) {
  Record("INCLUDE", veYes, {tmCreate});
  // With RawArgs, this tmInitialize pass is the first and runs with the unknown recorder from
  // SetUp.
  RawArgs({"/INCLUDE", "value", "path"});
  // A switch of a later phase is stepped over together with its value, so neither /INCLUDE nor
  // value is unknown; only path is.
  EXPECT_EQ(parser.FireMoment(tmInitialize), 0);
  EXPECT_THAT(unknown, ElementsAre("path@3"));
  EXPECT_THAT(fired, IsEmpty());
}

TEST_F(ParserTest, UnknownHandlerLastsOnePass) {
  // Only one x@1 arrives across two phases: the recorder set in SetUp serves one pass, which is
  // why Args sets it again after tmInitialize.
  RawArgs({"x"});
  parser.FireMoment(tmInitialize);
  parser.FireMoment(tmCreate);
  EXPECT_THAT(unknown, ElementsAre("x@1"));
}

TEST_F(ParserTest, UnusedOptionalValueIsDispatched) {
  parser.RegisterCmdLineSwitch(
      "OPT",
      [](const ICommandLineItemPtr& pItem) {
        // Declining the value hands it back. The first /OPT keeps yes; the second gives up path,
        // which then goes to unknown at position 4.
        if (pItem->GetValue() != "yes") pItem->SetWasOptionalValueUsed(false);
      },
      {tmCreate}, veOptional);
  Args({"/OPT", "yes", "/OPT", "path"});
  EXPECT_EQ(parser.FireMoment(tmCreate), 0);
  EXPECT_THAT(unknown, ElementsAre("path@4"));
}

TEST_F(ParserTest, NonCriticalErrorHandsTheValueOn) {
  parser.RegisterCmdLineSwitch(
      "DATEFORMAT",
      [](const ICommandLineItemPtr& pItem) {
        throw ECommandLineParserException("Unknown date format: " + pItem->GetValue() + ".");
      },
      {tmCreate}, veYes);
  Record("FLAG", veNo);
  // A parser exception thrown by a handler is logged as an error, and its value Nonsense goes on
  // to unknown at position 2. The pass continues, so /FLAG still fires and the result is 0.
  Args({"/DATEFORMAT", "Nonsense", "/FLAG"});
  EXPECT_EQ(parser.FireMoment(tmCreate), 0);
  EXPECT_THAT(handler->errors, ElementsAre("Unknown date format: Nonsense."));
  EXPECT_THAT(unknown, ElementsAre("Nonsense@2"));
  EXPECT_THAT(fired, ElementsAre("FLAG="));
}

TEST_F(ParserTest, OtherErrorsLeaveThePhaseAndResetTheSwitch) {
  ICommandLineItemPtr seen;
  parser.RegisterCmdLineSwitch(
      "BOOM",
      [&seen](const ICommandLineItemPtr& pItem) {
        seen = pItem;
        throw EOSError(5, "/x");
      },
      {tmCreate}, veYes);
  Args({"/BOOM", "v"});
  // Any other exception propagates out of FireMoment without being logged. The item handed to the
  // handler is afterwards reset to position -1 and an empty value.
  EXPECT_THROW(parser.FireMoment(tmCreate), EOSError);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->GetPosition(), -1);
  EXPECT_EQ(seen->GetValue(), "");
  EXPECT_THAT(handler->errors, IsEmpty());  // not a parser error: the caller reports it
}

TEST_F(ParserTest, CriticalHandlerDecides) {
  Record("INCLUDE", veYes, {tmInitialize});
  Record("FLAG", veNo, {tmInitialize});
  std::vector<std::string> calls;
  parser.SetOnCriticalException([&calls](const ICommandLineItemPtr& pItem, const std::string& m,
                                         std::int32_t code, bool& handled) {
    calls.push_back((pItem ? pItem->GetParameter() : "-") + ":" + m + ":" + std::to_string(code));
    // Setting handled swallows the critical error, so the pass continues, /FLAG fires and the
    // result is 0.
    handled = true;
  });
  RawArgs({"/INCLUDE", "/FLAG"});
  EXPECT_EQ(parser.FireMoment(tmInitialize), 0);
  // The handler gets the switch item, the message and the exit code; INCLUDE's missing value is
  // the only critical error in this pass.
  EXPECT_THAT(calls, ElementsAre("INCLUDE:Mandatory value missing:160"));
  EXPECT_THAT(fired, ElementsAre("FLAG="));

  parser.SetOnCriticalException([](const ICommandLineItemPtr&, const std::string&, std::int32_t,
                                   bool&) { TApplication::Terminate(); });
  fired.clear();
  RawArgs({"/INCLUDE", "/FLAG"});
  EXPECT_EQ(parser.FireMoment(tmInitialize), 160);
  EXPECT_THAT(fired, IsEmpty());

  // Reset clears the termination left by the previous step so the next pass runs.
  TApplication::Reset();
  parser.SetOnCriticalException(
      [](const ICommandLineItemPtr&, const std::string&, std::int32_t, bool&) {});
  RawArgs({"/INCLUDE"});
  EXPECT_EQ(FireExpectingCritical(tmInitialize), 160);  // not handled: raised again
}

TEST_F(ParserTest, LateRegistrationFiresAtOnce) {
  // tmInitialize fires before any switch is registered, so /LATE and /LATECHILD have no handler
  // during that pass.
  RawArgs({"/LATE", "v", "/LATECHILD", "w"});
  EXPECT_EQ(parser.FireMoment(tmInitialize), 0);
  // Registering for a phase that has already fired runs the handler at once on the matching
  // argument.
  Record("LATE", veYes, {tmInitialize});
  EXPECT_THAT(fired, ElementsAre("LATE=v"));
  // The late child switch is refused without an exception: an error is logged and the
  // application's exit code becomes 87.
  Record("LATECHILD", veYes, {tmInitialize}, false);
  EXPECT_THAT(handler->errors,
              ElementsAre("Child-switches are not allowed in TimeMoment tmInitialize"));
  EXPECT_EQ(TApplication::ExitCode(), 87);
  Record("LATER", veYes, {tmCreate});  // its phase has not come yet
  EXPECT_EQ(fired.size(), 1u);
}

TEST_F(ParserTest, PrioritiesDecideBetweenRegistrations) {
  std::string winner;
  // The last argument passed to RegisterCmdLineSwitch marks the registration as low priority.
  auto reg = [&](const char* tag, bool low) {
    parser.RegisterCmdLineSwitch(
        "X", [&winner, t = std::string(tag)](const ICommandLineItemPtr&) { winner = t; },
        {tmCreate}, veNo, true, {}, low);
  };
  // Args fires tmInitialize only; the X registrations belong to tmCreate, so none runs until
  // FireMoment(tmCreate).
  Args({"/X"});
  reg("normal", false);
  reg("low", true);  // yields
  parser.FireMoment(tmCreate);
  EXPECT_EQ(winner, "normal");
  reg("second", false);  // same priority replaces, with a debug note
  // New arguments let tmCreate fire again and show which handler now holds X.
  Args({"/X"});
  parser.FireMoment(tmCreate);
  EXPECT_EQ(winner, "second");
  // Only the replacement is noted; the yielding low-priority registration adds nothing to others.
  EXPECT_THAT(handler->others, ElementsAre("Parameter X was already registered with same "
                                           "priority. Will now register new handler!"));
}

TEST_F(ParserTest, AliasesAndEmptyMoments) {
  // The name and its alias both match in any case and with either indicator.
  parser.RegisterCmdLineSwitch(
      {"EXCLUDE", "E"}, [this](const ICommandLineItemPtr& i) { fired.push_back(i->GetValue()); },
      {tmCreate}, veYes);
  Args({"/E", "a", "-exclude", "b"});
  parser.FireMoment(tmCreate);
  EXPECT_THAT(fired, ElementsAre("a", "b"));
  // An empty phase set is rejected at registration, before any argument is seen.
  EXPECT_THROW(parser.RegisterCmdLineSwitch("NONE", nullptr, TTimeMoments{}, veNo),
               EInvalidArgumentValue);
}

struct RawCase {
  std::vector<std::string> tokens;
  std::string name;
  bool found;
  std::string after;
  std::string path_after;
};

TEST(ParserRaw, ReadsTheRawCommandLine) {
  // FindSwitch matches whole names only, in any case, and only with a / or - indicator.
  // FindParameterAfterSwitch returns the next token dequoted, even a switch, and "" when none
  // follows. FindPathAfterSwitch refuses a token that starts with / but keeps -5.
  const RawCase cases[] = {
      {{"exe", "/Foo", "bar"}, "FOO", true, "bar", "bar"},
      {{"exe", "-foo", "\"a b\""}, "foo", true, "a b", "a b"},
      {{"exe", "/foo", "-5"}, "foo", true, "-5", "-5"},
      {{"exe", "/foo", "/bar"}, "foo", true, "/bar", ""},
      {{"exe", "/foo"}, "foo", true, "", ""},
      {{"exe", "foo", "x"}, "foo", false, "", ""},
      {{"exe", "/foobar", "x"}, "foo", false, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TQorCommandLineParser::FindSwitch(c.name, c.tokens), c.found) << c.tokens[1];
    EXPECT_EQ(TQorCommandLineParser::FindParameterAfterSwitch(c.name, c.tokens), c.after);
    EXPECT_EQ(TQorCommandLineParser::FindPathAfterSwitch(c.name, c.tokens), c.path_after);
  }
  const std::vector<std::string> tokens{"exe", "-Foo", "/n", "12", "/b", "TRUE", "/z", "0"};
  // A name given with its indicator matches only that indicator: -foo finds -Foo, and /foo does
  // not.
  EXPECT_TRUE(TQorCommandLineParser::FindSwitch("-foo", tokens));
  EXPECT_FALSE(TQorCommandLineParser::FindSwitch("/foo", tokens));
  std::int64_t number = 0;
  bool flag = false;
  EXPECT_TRUE(TQorCommandLineParser::FindIntegerValueAfterSwitch("n", number, tokens));
  EXPECT_EQ(number, 12);
  // TRUE is not an integer and 12 is not a boolean; 0 reads as false.
  EXPECT_FALSE(TQorCommandLineParser::FindIntegerValueAfterSwitch("b", number, tokens));
  EXPECT_TRUE(TQorCommandLineParser::FindBooleanValueAfterSwitch("b", flag, tokens));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(TQorCommandLineParser::FindBooleanValueAfterSwitch("z", flag, tokens));
  EXPECT_FALSE(flag);
  EXPECT_FALSE(TQorCommandLineParser::FindBooleanValueAfterSwitch("n", flag, tokens));
}

TEST(ParserRaw, SmallHelpers) {
  // Empty text is no value; a negative number such as -5 is one, while /5 and -x are switches.
  const std::pair<const char*, bool> values[] = {{"", false},   {"x", true},   {"-5", true},
                                                 {"/5", false}, {"-x", false}, {"/x", false}};
  for (auto [text, expected] : values)
    EXPECT_EQ(TQorCommandLineParser::IsValue(text), expected) << text;
  // -/x loses both indicators, while /-x loses only the /.
  EXPECT_EQ(TQorCommandLineParser::RemoveSwitchIndicator("-/x"), "x");
  EXPECT_EQ(TQorCommandLineParser::RemoveSwitchIndicator("/-x"), "-x");
  EXPECT_TRUE(TQorCommandLineParser::StartsWithSwitchIndicator("-a"));
  EXPECT_FALSE(TQorCommandLineParser::StartsWithSwitchIndicator("a"));
  // Runs of spaces separate tokens, and a quoted part stays one token with its quotes.
  EXPECT_THAT(TQorCommandLineParser::SplitCommandLine("exe  /a \"b c\" d"),
              ElementsAre("exe", "/a", "\"b c\"", "d"));
}

}  // namespace
}  // namespace qor::app
