#include "diagnostics/console.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>

#include <thread>

#include "child_process.hpp"
#include "support/test_support.hpp"
#include "sysutils/main_thread.hpp"

namespace qor::diagnostics {
namespace {

using travanel_test::kBom;
using travanel_test::open_for_writing;
using travanel_test::run_in_child;
using travanel_test::slurp;

class ConsoleTest : public ::testing::Test {
 protected:
  std::string out_path() const { return fTmp / "out"; }
  std::string err_path() const { return fTmp / "err"; }
  // Runs pBody with standard output and error redirected to two files.
  int run_to_files(const std::vector<std::string>& pArgs, const std::function<int()>& pBody) {
    int out = open_for_writing(out_path());
    int err = open_for_writing(err_path());
    int code = run_in_child({out, err}, pArgs, pBody);
    close(out);
    close(err);
    return code;
  }
  // A pseudo-terminal without line-end translation; false when the system has none.
  static bool open_raw_terminal(int& pMaster, int& pSlave) {
    pMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (pMaster < 0 || grantpt(pMaster) != 0 || unlockpt(pMaster) != 0) return false;
    pSlave = open(ptsname(pMaster), O_RDWR | O_NOCTTY);
    if (pSlave < 0) return false;
    termios raw{};
    tcgetattr(pSlave, &raw);
    cfmakeraw(&raw);
    tcsetattr(pSlave, TCSANOW, &raw);
    return true;
  }
  travanel_test::TempDir fTmp;
};

TEST_F(ConsoleTest, RedirectedStreamsAreUtf8WithOrWithoutMark) {
  struct {
    std::vector<std::string> args;
    std::string mark;
  } cases[] = {
      {{}, kBom},
      {{"/NOUTF8BOM"}, ""},
      {{"-noUtf8Bom", "/some/path"}, ""},
      {{"/NOUTF8BOMX"}, kBom},
  };
  for (const auto& c : cases) {
    int code = run_to_files(c.args, [] {
      TConsole::Write("Name;Größe\r\n");
      TConsole::Write("日本語.txt;1\r\n");
      TConsole::WriteError("boom");
      TConsole::WriteError("two\r\n");
      return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(slurp(out_path()), c.mark + "Name;Größe\r\n日本語.txt;1\r\n");
    EXPECT_EQ(slurp(err_path()), c.mark + "boom\r\ntwo\r\n\r\n");
  }
}

TEST_F(ConsoleTest, NothingWrittenLeavesFilesEmpty) {
  EXPECT_EQ(run_to_files({}, [] { return 7; }), 7);
  EXPECT_EQ(slurp(out_path()), "");
  EXPECT_EQ(slurp(err_path()), "");
  // A stream that gets nothing stays empty (an empty error file means no error), also when
  // the other one is written to.
  EXPECT_EQ(run_to_files({},
                         [] {
                           TConsole::Write("x");
                           return 0;
                         }),
            0);
  EXPECT_EQ(slurp(out_path()), kBom + "x");
  EXPECT_EQ(slurp(err_path()), "");
  EXPECT_EQ(run_to_files({},
                         [] {
                           TConsole::WriteError("only an error");
                           return 0;
                         }),
            0);
  EXPECT_EQ(slurp(out_path()), "");
  EXPECT_EQ(slurp(err_path()), kBom + "only an error\r\n");
}

TEST_F(ConsoleTest, BothStreamsInOneFileKeepTheirOrderAndOneMark) {
  int fd = open_for_writing(out_path());
  int code = run_in_child({fd, fd}, {}, [] {
    TConsole::Write("title\r\n");
    TConsole::Write("row 1\r\n");
    TConsole::WriteError("error after row 1");
    TConsole::Write("row 2\r\n");
    TConsole::WriteError(5, "/data/secret");
    TConsole::Write("row 3\r\n");
    return 0;
  });
  close(fd);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(slurp(out_path()), kBom +
                                   "title\r\nrow 1\r\nerror after row 1\r\nrow 2\r\n"
                                   "Access is denied. Path: \"/data/secret\"  (Error Code 5)\r\n"
                                   "row 3\r\n");
}

TEST_F(ConsoleTest, OutputIsBufferedUntilDrainOrExit) {
  const std::string out = out_path();
  const std::string probe = fTmp / "probe";
  int code = run_to_files({}, [out, probe] {
    auto size = [&] {
      struct stat st {};
      stat(out.c_str(), &st);
      return std::to_string(st.st_size);
    };
    std::string sizes;
    for (int i = 0; i < 100; ++i) TConsole::Write("row\r\n");
    sizes += size() + " ";
    sysutils::DrainMainThreadQueue();
    sizes += size() + " ";
    TConsole::Write("last\r\n");
    sizes += size();
    std::ofstream(probe) << sizes;
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(slurp(probe), "0 503 503");
  EXPECT_EQ(slurp(out_path()).size(), 509u);
}

TEST_F(ConsoleTest, PipeReceivesMarkedUtf8) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int err = open_for_writing(err_path());
  int code = run_in_child({fds[1], err}, {}, [] {
    TConsole::Write("ä\r\n");
    return 0;
  });
  close(fds[1]);
  close(err);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(travanel_test::read_all(fds[0]), kBom + "ä\r\n");
  close(fds[0]);
}

TEST_F(ConsoleTest, ClosedPipeEndsTheRunQuietlyWithSuccess) {
  const std::string probe = fTmp / "probe";
  for (bool big : {true, false}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);  // the reader is gone before the first row
    int err = open_for_writing(err_path());
    int code = run_in_child({fds[1], err}, {"/NOUTF8BOM"}, [big, probe] {
      std::string row(big ? 100 * 1024 : 10, 'x');
      TConsole::Write(row);
      if (big) std::ofstream(probe) << "still running";
      return 3;
    });
    close(fds[1]);
    close(err);
    EXPECT_EQ(code, 0) << big;
    EXPECT_EQ(slurp(err_path()), "") << big;
    EXPECT_EQ(slurp(probe), "") << big;
  }
}

TEST_F(ConsoleTest, FullDiskIsReportedWithItsErrorCode) {
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  int err = open_for_writing(err_path());
  int code = run_in_child({full, err}, {}, [] {
    TConsole::Write("row\r\n");
    return 0;
  });
  close(full);
  close(err);
  EXPECT_EQ(code, 112);
  EXPECT_EQ(
      slurp(err_path()),
      kBom + "There is not enough space on the disk. Path: \"/dev/full\"  (Error Code 112)\r\n");
}

TEST_F(ConsoleTest, ErrorsAreRedOnATerminalWhenOnlyTheListingIsRedirected) {
  int master = -1, slave = -1;
  if (!open_raw_terminal(master, slave)) GTEST_SKIP() << "no pty";
  int out = open_for_writing(out_path());
  int code = run_in_child({out, slave}, {}, [] {
    TConsole::Write("row\r\n");
    TConsole::WriteError("boom");
    return 0;
  });
  close(out);
  char buf[256];
  ssize_t n = read(master, buf, sizeof buf);
  close(slave);
  close(master);
  EXPECT_EQ(code, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "\x1b[91mboom\r\n\x1b[0m");
  EXPECT_EQ(slurp(out_path()), kBom + "row\r\n");
}

TEST_F(ConsoleTest, StatusLineIsErasedBeforeMessagesAndAtTheEnd) {
  int master = -1, slave = -1;
  if (!open_raw_terminal(master, slave)) GTEST_SKIP() << "no pty";
  int out = open_for_writing(out_path());
  int code = run_in_child({out, slave}, {}, [] {
    TConsole::ShowStatus("1 items");
    TConsole::ShowStatus("2 items");
    TConsole::Write("row\r\n");  // into the file: the line stays
    TConsole::WriteError("boom");
    TConsole::ShowStatus("3 items");
    TConsole::ClearStatus();
    TConsole::ClearStatus();
    TConsole::ShowStatus("4 items");
    return 0;  // Finish erases it
  });
  close(out);
  close(slave);
  std::string terminal = travanel_test::read_all(master);
  close(master);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(terminal,
            "\r1 items\x1b[K\r2 items\x1b[K"
            "\r\x1b[K\x1b[91mboom\r\n\x1b[0m"
            "\r3 items\x1b[K\r\x1b[K"
            "\r4 items\x1b[K\r\x1b[K");
  EXPECT_EQ(slurp(out_path()), kBom + "row\r\n");
}

TEST_F(ConsoleTest, NoStatusLineWhenStandardErrorIsRedirected) {
  int code = run_to_files({}, [] {
    TConsole::ShowStatus("1 items");
    TConsole::WriteError("boom");
    TConsole::ShowStatus("2 items");
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(slurp(err_path()), kBom + "boom\r\n");
}

TEST_F(ConsoleTest, WritesFromOtherThreadsWaitForTheMainThread) {
  int code = run_to_files({"/NOUTF8BOM"}, [] {
    sysutils::MarkMainThread();
    TConsole::Write("main 1\r\n");
    std::thread worker([] {
      TConsole::Write("worker\r\n");
      TConsole::WriteError("worker error");
    });
    worker.join();
    TConsole::Write("main 2\r\n");
    TConsole::Flush();
    sysutils::DrainMainThreadQueue();
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(slurp(out_path()), "main 1\r\nmain 2\r\nworker\r\n");
  EXPECT_EQ(slurp(err_path()), "worker error\r\n");
}

TEST(ConsoleErrorLineTest, PiecesInOrder) {
  struct {
    platform::ErrorCode code;
    const char* path;
    const char* expected;
  } cases[] = {
      {5, "/x/y", "Access is denied. Path: \"/x/y\"  (Error Code 5)"},
      {3, "", "The system cannot find the path specified. Path: \"\"  (Error Code 3)"},
      {0x80070005u, "/z", "Error Code 0x80070005. Path: \"/z\"  (Error Code 2147942405)"},
  };
  for (const auto& c : cases) EXPECT_EQ(TConsole::ErrorLine(c.code, c.path), c.expected);
}

}  // namespace
}  // namespace qor::diagnostics
