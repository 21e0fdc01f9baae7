#include "diagnostics/debug.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "child_process.hpp"
#include "sysutils/exceptions.hpp"
#include "diagnostics/message_manager.hpp"
#include "support/test_support.hpp"
#include "sysutils/command_line.hpp"
#include "sysutils/debug_mode.hpp"
#include "travanel_version.hpp"

namespace qor::diagnostics {
namespace {

const std::string kFileName = std::string("Travanel-V") + TRAVANEL_VERSION + "-DebugLog.txt";

std::vector<std::string> lines_of(const std::string& pText) {
  std::vector<std::string> lines;
  std::istringstream in(pText);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The message part of a default-format line.
std::string message_of(const std::string& pLine) {
  std::size_t pos = pLine.find("] ");
  return pos == std::string::npos ? pLine : pLine.substr(pos + 2);
}

class DebugTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TMessageManager::Clear();
    setenv("HOME", fTmp.path().c_str(), 1);
    unsetenv("XDG_DESKTOP_DIR");
  }
  void TearDown() override {
    TDebug::ResetForTesting(false);
    TMessageManager::Clear();
    sysutils::SetProcessArguments({"travanel"});
  }
  void start(const std::vector<std::string>& pArgs) {
    std::vector<std::string> args{"travanel"};
    args.insert(args.end(), pArgs.begin(), pArgs.end());
    sysutils::SetProcessArguments(args);
    TDebug::ResetForTesting(false);
    TDebug::InitFromCommandLine();
  }
  travanel_test::TempDir fTmp;
};

TEST_F(DebugTest, SwitchesTurnDebugModeOn) {
  struct {
    std::vector<std::string> args;
    bool enabled;
  } cases[] = {
      {{}, false},           {{"/DEBUGLOG"}, true},   {{"-debugmode", "/tmp"}, true},
      {{"DEBUGLOG"}, false}, {{"/DEBUGLOGS"}, false},
  };
  for (const auto& c : cases) {
    start(c.args);
    EXPECT_EQ(TDebug::DebugEnabled(), c.enabled) << ::testing::PrintToString(c.args);
    EXPECT_EQ(sysutils::DebugModeEnabled(), c.enabled);
  }
}

TEST_F(DebugTest, LogFilePathFromTheSwitchValue) {
  struct {
    std::string value;
    std::string expected;
  } cases[] = {
      {"/logs/run.txt", "/logs/run.txt"},
      {"/logs/run.TXT", "/logs/run.TXT/" + kFileName},
      {"/logs", "/logs/" + kFileName},
      {"/logs/", "/logs/" + kFileName},
      {"/logs/a:b?.txt", "/logs/a_b_.txt"},
      {"", fTmp / ("Desktop/Travanel Debug Logs/" + kFileName)},
  };
  for (const auto& c : cases) EXPECT_EQ(TDebug::LogFilePathFor(c.value), c.expected) << c.value;
}

TEST_F(DebugTest, DisabledLogWritesNothing) {
  start({});
  TDebug::Log("nothing", 1);
  EXPECT_EQ(TDebug::DebugHandler(), nullptr);
  EXPECT_TRUE(TMessageManager::GetInstance()->Handlers().empty());
  EXPECT_EQ(TDebug::Indent(), 0);
}

TEST_F(DebugTest, EnabledLogAppendsIndentedLines) {
  const std::string path = fTmp / "logs/deeper/run.txt";
  fTmp.write("logs/deeper/run.txt", travanel_test::kBom + "earlier run\r\n");
  start({"/DEBUGLOG", path, "/NOUTF8BOM"});
  TDebug::Log("open", 1);
  for (int i = 0; i < 24; ++i) TDebug::Log("in", 1);
  TDebug::Log("out", -1);
  TDebug::Log("after", 0);
  EXPECT_EQ(TDebug::Indent(), 19);
  TDebug::Terminate();
  EXPECT_TRUE(TMessageManager::GetInstance()->Handlers().empty());
  TDebug::Log("not written", 0);

  auto lines = lines_of(travanel_test::slurp(path));
  ASSERT_EQ(lines.size(), 1u + 4 + 1 + 24 + 3);
  EXPECT_EQ(lines[0],
            "\xEF\xBB\xBF"
            "earlier run");
  EXPECT_EQ(message_of(lines[1]), "Qor.Debug.TDebug.Create: ACTIVE via CmdLineSwitch");
  EXPECT_EQ(message_of(lines[2]), "Application title: Travanel");
  EXPECT_THAT(message_of(lines[3]),
              ::testing::StartsWith(std::string("Application version: ") + TRAVANEL_VERSION +
                                    " 64 Bit Edition on "));
  EXPECT_THAT(message_of(lines[4]), ::testing::StartsWith("Command line: "));
  EXPECT_THAT(lines[5], ::testing::EndsWith("-- DBUG []  open"));
  EXPECT_THAT(lines[6], ::testing::EndsWith("]   in"));
  EXPECT_EQ(message_of(lines[29]), std::string(20, ' ') + "in");
  EXPECT_EQ(message_of(lines[30]), std::string(20, ' ') + "out");
  EXPECT_EQ(message_of(lines[31]), std::string(19, ' ') + "after");
  EXPECT_EQ(message_of(lines[32]), std::string(19, ' ') + "Debug Log Terminated");
}

TEST_F(DebugTest, DefaultLogUnderTheDesktop) {
  start({"-DEBUGMODE"});
  TDebug::Log("hello", 0);
  const auto handler = TDebug::DebugHandler();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->GetAppend(), TFileMessageHandlerModes::fmhmAppend);
  EXPECT_FALSE(handler->GetPrintHeader());
  EXPECT_EQ(handler->GetMaxBakFileCount(), 0);
  EXPECT_EQ(handler->GetMaxFileSize(), 50);
  EXPECT_EQ(handler->GetMessageLevel(), TMessageLevel::mlDebug);
  auto lines = lines_of(travanel_test::slurp(fTmp / ("Desktop/Travanel Debug Logs/" + kFileName)));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(message_of(lines[4]), "hello");
}

TEST_F(DebugTest, ExceptionRecords) {
  const std::string path = fTmp / "x.txt";
  start({"/DEBUGLOG", path});
  EOSError error(5, "/secret/place");
  TDebug::LogException("while reading", &error, 0);
  TDebug::LogException("no exception", nullptr, 0);
  const std::string text = travanel_test::slurp(path);
  EXPECT_THAT(text, ::testing::HasSubstr("] EOSError: Access is denied: /secret/place\r\n"
                                         "while reading\r\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("] no exception\r\n"));
}

}  // namespace
}  // namespace qor::diagnostics
