#include "diagnostics/file_message_handler.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "child_process.hpp"
#include "support/test_support.hpp"

namespace qor::diagnostics {
namespace {

using travanel_test::kBom;
using travanel_test::slurp;
namespace fs = std::filesystem;

constexpr const char* kPlain = "%MESSAGELEVEL% %MESSAGE%";

class FileMessageHandlerTest : public ::testing::Test {
 protected:
  std::shared_ptr<TFileMessageHandler> handler(const std::string& pPath,
                                               TFileMessageHandlerModes pMode) {
    auto h = std::make_shared<TFileMessageHandler>();
    h->SetFilePath(pPath);
    h->SetAppend(pMode);
    h->SetMessageFormat(kPlain);
    h->SetMessageLevel(TMessageLevel::mlDebug);
    return h;
  }
  static void write(TFileMessageHandler& pHandler, const std::string& pMessage) {
    pHandler.Write(pMessage, "", TMessageLevel::mlError, "");
  }
  travanel_test::TempDir fTmp;
};

TEST_F(FileMessageHandlerTest, NewFileStartsWithMarkAndHeader) {
  auto h = std::make_shared<TFileMessageHandler>();
  h->SetFilePath(fTmp / "new.log");
  h->SetMessageLevel(TMessageLevel::mlDebug);
  h->Write("first", "", TMessageLevel::mlError, "");
  h->Write("second", "", TMessageLevel::mlDebug, "");
  const std::string text = slurp(fTmp / "new.log");
  EXPECT_TRUE(std::regex_match(
      text, std::regex("\xEF\xBB\xBF%DATE%T%TIME% -- %MESSAGELEVEL% \\[%CATEGORY%\\] %MESSAGE%\r\n"
                       "\\S+ -- ERRR \\[\\] first\r\n\\S+ -- DBUG \\[\\] second\r\n")))
      << text;
}

TEST_F(FileMessageHandlerTest, ModesOnAnExistingFile) {
  struct {
    TFileMessageHandlerModes mode;
    bool header;
    std::string expected;
  } cases[] = {
      {TFileMessageHandlerModes::fmhmOverwrite, true, kBom + kPlain + "\r\nERRR new\r\n"},
      {TFileMessageHandlerModes::fmhmAppend, true, kBom + "old\r\nERRR new\r\n"},
      {TFileMessageHandlerModes::fmhmOverwrite, false, kBom + "ERRR new\r\n"},
  };
  for (const auto& c : cases) {
    const std::string path = fTmp.write("existing.log", kBom + "old\r\n");
    auto h = handler(path, c.mode);
    h->SetPrintHeader(c.header);
    write(*h, "new");
    EXPECT_EQ(slurp(path), c.expected);
  }
}

TEST_F(FileMessageHandlerTest, OversizedFileIsStartedAnewWithoutBackups) {
  const std::string path = fTmp.write("big.log", std::string(1024 * 1024, 'x'));
  auto h = handler(path, TFileMessageHandlerModes::fmhmAppend);
  h->SetMaxFileSize(1);
  write(*h, "fresh");
  EXPECT_EQ(slurp(path), kBom + "ERRR fresh\r\n");
  // Below the limit the file is kept.
  const std::string small = fTmp.write("small.log", std::string(1024 * 1024 - 1, 'x'));
  auto k = handler(small, TFileMessageHandlerModes::fmhmAppend);
  k->SetMaxFileSize(1);
  write(*k, "kept");
  EXPECT_EQ(slurp(small).size(), 1024u * 1024 - 1 + 11);
}

TEST_F(FileMessageHandlerTest, OversizedFileRotatesNumberedBackups) {
  const std::string big(1024 * 1024, 'L');
  const std::string path = fTmp.write("run.log", big);
  fTmp.write("run.bak0.log", "zero");
  fTmp.write("run.bak1.log", "one");
  auto h = handler(path, TFileMessageHandlerModes::fmhmAppend);
  h->SetMaxFileSize(1);
  h->SetMaxBakFileCount(2);
  write(*h, "after rotation");
  EXPECT_EQ(slurp(path), kBom + "ERRR after rotation\r\n");
  EXPECT_EQ(slurp(fTmp / "run.bak0.log"), big);
  EXPECT_EQ(slurp(fTmp / "run.bak1.log"), "zero");
  EXPECT_FALSE(fs::exists(fTmp / "run.bak2.log"));
  // Checked only at opening: more lines go to the same file.
  write(*h, "next");
  EXPECT_EQ(slurp(path), kBom + "ERRR after rotation\r\nERRR next\r\n");
}

TEST_F(FileMessageHandlerTest, RotationWithThreeBackups) {
  const std::string path = fTmp.write("t.log", "current");
  fTmp.write("t.bak0.log", "zero");
  ASSERT_EQ(TFileMessageHandler::RotateBackups(path, 3), 0u);
  EXPECT_EQ(slurp(fTmp / "t.bak0.log"), "current");
  EXPECT_EQ(slurp(fTmp / "t.bak1.log"), "zero");
  EXPECT_FALSE(fs::exists(fTmp / "t.bak2.log"));
  EXPECT_TRUE(fs::exists(path));  // the caller deletes it
  EXPECT_EQ(TFileMessageHandler::RotateBackups(fTmp / "missing.log", 3), 2u);
}

TEST_F(FileMessageHandlerTest, BackupNames) {
  struct {
    const char* path;
    int index;
    const char* expected;
  } cases[] = {
      {"/x/Travanel_debug.log", 0, "/x/Travanel_debug.bak0.log"},
      {"/x/Travanel_debug.log", 12, "/x/Travanel_debug.bak12.log"},
      {"/x.d/name", 1, "/x.d/name.bak1"},
      {"/x/.hidden", 0, "/x/.hidden.bak0"},
      {"/x/a.b.txt", 2, "/x/a.b.bak2.txt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TFileMessageHandler::BackupPath(c.path, c.index), c.expected);
}

TEST_F(FileMessageHandlerTest, SettersClampAndPathChangesReopen) {
  TFileMessageHandler h;
  h.SetMaxFileSize(0);
  EXPECT_EQ(h.GetMaxFileSize(), 1);
  h.SetMaxFileSize(-3);
  EXPECT_EQ(h.GetMaxFileSize(), 1);
  h.SetMaxBakFileCount(-5);
  EXPECT_EQ(h.GetMaxBakFileCount(), 0);
  EXPECT_EQ(h.GetAppend(), TFileMessageHandlerModes::fmhmOverwrite);
  EXPECT_TRUE(h.GetPrintHeader());
  EXPECT_EQ(h.GetMessageLevel(), TMessageLevel::mlSilent);

  // Relative paths are made absolute; another letter case is another file.
  const std::string previous = fs::current_path().string();
  ASSERT_EQ(chdir(fTmp.path().c_str()), 0);
  auto k = handler("deep/er/run.log", TFileMessageHandlerModes::fmhmOverwrite);
  EXPECT_EQ(k->GetFilePath(), fTmp / "deep/er/run.log");
  write(*k, "one");
  k->SetFilePath(fTmp / "deep/er/RUN.log");
  write(*k, "two");
  EXPECT_EQ(slurp(fTmp / "deep/er/run.log"), kBom + kPlain + "\r\nERRR one\r\n");
  EXPECT_EQ(slurp(fTmp / "deep/er/RUN.log"), kBom + kPlain + "\r\nERRR two\r\n");
  ASSERT_EQ(chdir(previous.c_str()), 0);
}

TEST_F(FileMessageHandlerTest, UnwritablePathIsReportedPerLineAndTheRunGoesOn) {
  const std::string blocker = fTmp.write("plainfile", "x");
  const std::string path = blocker + "/sub/run.log";
  int err = travanel_test::open_for_writing(fTmp / "err");
  int code = travanel_test::run_in_child({-1, err}, {"/NOUTF8BOM"}, [this, path] {
    auto h = handler(path, TFileMessageHandlerModes::fmhmAppend);
    h->SetPrintHeader(false);
    write(*h, "lost 1");
    write(*h, "lost 2");
    return 0;
  });
  close(err);
  EXPECT_EQ(code, 0);
  const std::string line =
      "The directory name is invalid. Path: \"" + path + "\"  (Error Code 267)\r\n";
  EXPECT_EQ(slurp(fTmp / "err"), line + line);
}

}  // namespace
}  // namespace qor::diagnostics
