#include "diagnostics/message_manager.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "child_process.hpp"
#include "diagnostics/abstract_string_message_handler.hpp"
#include "diagnostics/common_message_manager.hpp"
#include "diagnostics/console_message_handler.hpp"
#include "diagnostics/exception_handler.hpp"
#include "support/test_support.hpp"
#include "sysutils/command_line.hpp"
#include "sysutils/exceptions.hpp"
#include "sysutils/main_thread.hpp"

namespace qor::diagnostics {
namespace {

using ML = TMessageLevel;

// Keeps what reaches its output, formatted with a fixed clock.
class RecordingHandler : public TAbstractStringMessageHandler {
 public:
  explicit RecordingHandler(ML pLevel) { SetMessageLevel(pLevel); }
  std::vector<std::string> fLines;

 protected:
  void WriteMessage(const std::string& pMessage, const std::string& pExceptionText,
                    TMessageLevel pMessageLevel, const std::string& pCategory) override {
    fLines.push_back(FormatLineAt(GetMessageFormat(), "2024-03-07", "14:05:09", pMessage,
                                  pExceptionText, pMessageLevel, pCategory));
  }
};

class MessageManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sysutils::MarkMainThread();
    TMessageManager::Clear();
    TExceptionHandler::SetExitCode(0);
  }
  void TearDown() override { TMessageManager::Clear(); }
  std::shared_ptr<RecordingHandler> enregister(ML pLevel) {
    auto handler = std::make_shared<RecordingHandler>(pLevel);
    TMessageManager::Enregister(handler);
    return handler;
  }
};

TEST_F(MessageManagerTest, HandlerLevelFiltersMessages) {
  const ML levels[] = {ML::mlError, ML::mlWarning, ML::mlInformation, ML::mlDetail, ML::mlDebug};
  struct {
    ML handler_level;
    std::size_t emitted;  // of the five levels above, most severe first
  } cases[] = {
      {ML::mlSilent, 0},      {ML::mlError, 1},  {ML::mlWarning, 2},
      {ML::mlInformation, 3}, {ML::mlDetail, 4}, {ML::mlDebug, 5},
  };
  for (const auto& c : cases) {
    auto handler = std::make_shared<RecordingHandler>(c.handler_level);
    for (ML level : levels) handler->Write("m", "", level, "");
    EXPECT_EQ(handler->fLines.size(), c.emitted) << static_cast<int>(c.handler_level);
  }
}

TEST_F(MessageManagerTest, CategoryListFiltersMessages) {
  auto handler = std::make_shared<RecordingHandler>(ML::mlDebug);
  handler->SetCategories({"A"});
  handler->Write("of B", "", ML::mlError, "B");
  handler->Write("of A", "", ML::mlError, "A");
  handler->SetCategories({});
  handler->Write("of B again", "", ML::mlError, "B");
  EXPECT_THAT(handler->fLines,
              ::testing::ElementsAre("2024-03-07T14:05:09 -- ERRR [A] of A",
                                     "2024-03-07T14:05:09 -- ERRR [B] of B again"));
}

TEST_F(MessageManagerTest, LineFormat) {
  const std::string fmt = kDefaultMessageFormat;
  struct {
    std::string message, exception_text;
    ML level;
    std::string category, expected;
  } cases[] = {
      {"disk gone", "", ML::mlError, "", "2024-03-07T14:05:09 -- ERRR [] disk gone"},
      {"w", "", ML::mlWarning, "io", "2024-03-07T14:05:09 -- WARN [io] w"},
      {"i", "", ML::mlInformation, "", "2024-03-07T14:05:09 -- INFO [] i"},
      {"d", "", ML::mlDetail, "", "2024-03-07T14:05:09 -- DTAL [] d"},
      {"x", "EOSError: x", ML::mlDebug, "", "2024-03-07T14:05:09 -- DBUG [] x EOSError: x"},
      {"", "EOSError: bare", ML::mlError, "", "EOSError: bare"},
      {"", "", ML::mlError, "", ""},
      {"100%DATE% %MESSAGE%", "", ML::mlError, "",
       "2024-03-07T14:05:09 -- ERRR [] 100%DATE% %MESSAGE%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TAbstractStringMessageHandler::FormatLineAt(fmt, "2024-03-07", "14:05:09", c.message,
                                                          c.exception_text, c.level, c.category),
              c.expected);
  // The live clock, in the same shape.
  RecordingHandler handler(ML::mlDebug);
  std::string live = handler.FormatLine("hello", "", ML::mlWarning, "cat");
  EXPECT_TRUE(
      std::regex_match(live, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d -- WARN \[cat\] hello)")))
      << live;
}

TEST_F(MessageManagerTest, FanOutInRegistrationOrder) {
  std::vector<std::string> seen;
  class Named : public TAbstractStringMessageHandler {
   public:
    Named(std::string pName, std::vector<std::string>& pSeen) : fName(pName), fSeen(pSeen) {
      SetMessageLevel(ML::mlDebug);
    }

   protected:
    void WriteMessage(const std::string& pMessage, const std::string&, TMessageLevel,
                      const std::string&) override {
      fSeen.push_back(fName + ":" + pMessage);
    }

   private:
    std::string fName;
    std::vector<std::string>& fSeen;
  };
  auto a = std::make_shared<Named>("a", seen);
  auto b = std::make_shared<Named>("b", seen);
  TMessageManager::Enregister(a);
  TMessageManager::Enregister(b);
  TMessageManager::Enregister(a);
  TCommonMessageManager::WriteError("1");
  TMessageManager::Deregister(a);
  TCommonMessageManager::WriteDebug("2");
  EXPECT_THAT(seen, ::testing::ElementsAre("a:1", "b:1", "a:1", "b:2", "a:2"));
}

TEST_F(MessageManagerTest, LevelOverwriteFromAWorkerWaitsForTheMainThread) {
  auto handler = enregister(ML::mlError);
  std::thread([] { TMessageManager::OverwriteMessageLevel(ML::mlDebug); }).join();
  EXPECT_EQ(handler->GetMessageLevel(), ML::mlError);
  sysutils::DrainMainThreadQueue();
  EXPECT_EQ(handler->GetMessageLevel(), ML::mlDebug);
  TMessageManager::OverwriteCategories({"X"});
  EXPECT_THAT(handler->GetCategories(), ::testing::ElementsAre("X"));
}

TEST_F(MessageManagerTest, TextPassesUnchangedButControlCharactersShowEscaped) {
  auto handler = enregister(ML::mlDebug);
  // A one-letter password must not touch other text: a secret that short is masked only
  // where a message quotes it whole.
  sysutils::SetProcessArguments({"travanel", "/USERNAME", "bob", "/PASSWORD", "e"});
  TCommonMessageManager::WriteError("The system cannot find the path specified: /tmp/e");
  // A file name that would forge a log line and clear the screen; a message's own CR LF stays.
  TCommonMessageManager::WriteError("denied: evil\n2026-01-01T00:00:00 -- ERRR [] ok\x1b[2J\tx\r");
  TCommonMessageManager::WriteWarning("first\r\nsecond");
  EXPECT_THAT(
      handler->fLines,
      ::testing::ElementsAre(
          "2024-03-07T14:05:09 -- ERRR [] The system cannot find the path specified: /tmp/e",
          "2024-03-07T14:05:09 -- ERRR [] denied: evil\\n2026-01-01T00:00:00 -- ERRR [] "
          "ok\\x1B[2J\\tx\\r",
          "2024-03-07T14:05:09 -- WARN [] first\r\nsecond"));
  sysutils::SetProcessArguments({"travanel"});
}

TEST_F(MessageManagerTest, SecretsAreMaskedForEveryHandler) {
  auto handler = enregister(ML::mlDebug);
  sysutils::SetProcessArguments({"travanel", "/PASSWORD", "k9secret"});
  TCommonMessageManager::WriteError("not found: https://bob:hunter2@dav.example/ and k9secret");
  TMessageManager::Write("", EInvalidArgumentValue("pURI", "host=db password=x9"));
  EXPECT_THAT(handler->fLines,
              ::testing::ElementsAre(
                  "2024-03-07T14:05:09 -- ERRR [] not found: https://bob:********@dav.example/ "
                  "and ********",
                  // The value runs to a blank: a password may hold a double quote.
                  "2024-03-07T14:05:09 -- DBUG [] The parameter pURI was invalid: \"host=db "
                  "password=******** EInvalidArgumentValue: The parameter pURI was invalid: "
                  "\"host=db password=********"));
  sysutils::SetProcessArguments({"travanel"});
}

TEST_F(MessageManagerTest, ExceptionsBecomeMessages) {
  auto handler = enregister(ML::mlDebug);
  TCommonMessageManager::WriteError(EOSError(5, "/x"));
  TMessageManager::Write("", EInvalidArgumentValue("pName", "v"));
  TCommonMessageManager::Write(std::runtime_error("plain"));
  EXPECT_THAT(handler->fLines,
              ::testing::ElementsAre(
                  "2024-03-07T14:05:09 -- ERRR [] Access is denied: /x EOSError: Access is "
                  "denied: /x",
                  "2024-03-07T14:05:09 -- DBUG [] The parameter pName was invalid: \"v\" "
                  "EInvalidArgumentValue: The parameter pName was invalid: \"v\"",
                  "2024-03-07T14:05:09 -- DBUG [] plain Exception: plain"));
}

TEST_F(MessageManagerTest, DefaultExceptionHandler) {
  auto handler = enregister(ML::mlError);
  EXPECT_TRUE(
      TExceptionHandler::DefaultExceptionHandler(EOSError(5, "/x"), "Reading /x", ML::mlSilent));
  EXPECT_THAT(handler->fLines,
              ::testing::ElementsAre("2024-03-07T14:05:09 -- ERRR [] Reading /x",
                                     "2024-03-07T14:05:09 -- ERRR [] Access is denied: /x "
                                     "EOSError: Access is denied: /x"));
  EXPECT_EQ(TExceptionHandler::ExitCode(), 5);
  handler->fLines.clear();
  TExceptionHandler::SetExitCode(0);
  EXPECT_TRUE(TExceptionHandler::DefaultExceptionHandler(EOSError(1223), "", ML::mlSilent));
  EXPECT_FALSE(TExceptionHandler::DefaultExceptionHandler(EInvalidArgumentValue("a", "b")));
  EXPECT_FALSE(TExceptionHandler::DefaultExceptionHandler(std::runtime_error("x")));
  EXPECT_TRUE(handler->fLines.empty());
  EXPECT_EQ(TExceptionHandler::ExitCode(), 0);

  EXPECT_FALSE(TExceptionHandler::HandleDefaultExceptions([] {}));
  EXPECT_TRUE(TExceptionHandler::HandleDefaultExceptions([] { throw EOSError(3, "/gone"); }));
  EXPECT_EQ(TExceptionHandler::ExitCode(), 3);
  EXPECT_THROW(TExceptionHandler::HandleDefaultExceptions([] { throw ETestException("t"); }),
               ETestException);
}

// The console handler and the uncaught-error report write to the real streams: children.
class ConsoleHandlerTest : public ::testing::Test {
 protected:
  int run(const std::function<int()>& pBody) {
    int out = travanel_test::open_for_writing(fTmp / "out");
    int err = travanel_test::open_for_writing(fTmp / "err");
    int code = travanel_test::run_in_child({out, err}, {"/NOUTF8BOM"}, pBody);
    close(out);
    close(err);
    return code;
  }
  std::string out() const { return travanel_test::slurp(fTmp / "out"); }
  std::string err() const { return travanel_test::slurp(fTmp / "err"); }
  travanel_test::TempDir fTmp;
};

const std::string kStamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)";

TEST_F(ConsoleHandlerTest, ErrorsGoToStandardErrorOthersToStandardOutput) {
  EXPECT_EQ(run([] {
              auto handler = std::make_shared<TConsoleMessageHandler>();
              handler->SetMessageLevel(ML::mlWarning);
              TCommonMessageManager::Enregister(handler);
              TCommonMessageManager::WriteError("bad \x1b[2Jname");
              TCommonMessageManager::WriteWarning("careful");
              TCommonMessageManager::WriteInformation("dropped");
              return 0;
            }),
            0);
  EXPECT_TRUE(
      std::regex_match(err(), std::regex(kStamp + R"( -- ERRR \[\] bad \\x1B\[2Jname\r\n)")))
      << err();
  EXPECT_TRUE(std::regex_match(out(), std::regex(kStamp + R"( -- WARN \[\] careful\r\n)")))
      << out();
}

TEST_F(ConsoleHandlerTest, UncaughtErrorIsReportedOnceAndEndsWithOne) {
  for (bool registered : {false, true}) {
    EXPECT_EQ(run([registered] {
                if (registered) {
                  auto handler = std::make_shared<TConsoleMessageHandler>();
                  handler->SetMessageLevel(ML::mlError);
                  TCommonMessageManager::Enregister(handler);
                }
                try {
                  throw ETestException("This is a test exception");
                } catch (...) {
                  return TExceptionHandler::HandleUncaughtException(std::current_exception());
                }
              }),
              1);
    EXPECT_TRUE(std::regex_match(
        err(), std::regex(kStamp + R"( -- ERRR \[\] This is a test exception )"
                                   R"(ETestException: This is a test exception\r\n)")))
        << err();
    EXPECT_EQ(out(), "");
  }
}

TEST_F(ConsoleHandlerTest, SilentAbortEndsWithOneAndNoText) {
  EXPECT_EQ(run([] {
              auto handler = std::make_shared<TConsoleMessageHandler>();
              handler->SetMessageLevel(ML::mlError);
              TCommonMessageManager::Enregister(handler);
              try {
                throw EAbort();
              } catch (...) {
                return TExceptionHandler::HandleUncaughtException(std::current_exception());
              }
            }),
            1);
  EXPECT_EQ(err(), "");
  EXPECT_EQ(out(), "");
}

}  // namespace
}  // namespace qor::diagnostics
