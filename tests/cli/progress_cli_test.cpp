// The progress line of long listings, seen on a real pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

std::string slurp(const std::string& pPath) {
  std::ifstream in(pPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TerminalRun {
  int exit_code = -1;
  std::string terminal;  // what reached the terminal
  std::string out;       // standard output
};

// Runs the program in pFolder with standard output into a pipe that the test reads slowly
// (4 KiB per 10 ms), so that a listing of some hundred kilobytes lasts over a second however
// fast the machine is. Standard error is a terminal of 100 columns, or the file pErrorFile.
TerminalRun run_with_terminal(const std::string& pFolder, const std::vector<std::string>& pArgs,
                              const std::vector<std::string>& pEnvironment = {},
                              const std::string& pErrorFile = "") {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::abort();
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) std::abort();
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = 100;
  ioctl(terminal, TIOCSWINSZ, &size);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) std::abort();

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(pFolder.c_str()) != 0) _exit(126);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    setenv("TERM", "xterm", 1);
    unsetenv("TRAVANEL_PROGRESS");
    for (const auto& assignment : pEnvironment) putenv(const_cast<char*>(assignment.c_str()));
    int error = pErrorFile.empty() ? terminal : open(pErrorFile.c_str(), O_WRONLY | O_CREAT, 0644);
    int input = open("/dev/null", O_RDONLY);
    dup2(input, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(error, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(TRAVANEL_EXE)};
    for (const auto& a : pArgs) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TRAVANEL_EXE, argv.data());
    _exit(127);
  }
  close(terminal);
  close(out[1]);

  TerminalRun run;
  char buffer[4096];
  bool out_open = true, terminal_open = true;
  auto next_read = std::chrono::steady_clock::now();
  while (out_open || terminal_open) {
    auto now = std::chrono::steady_clock::now();
    const bool out_allowed = out_open && now >= next_read;
    pollfd fds[2] = {{terminal_open ? master : -1, POLLIN, 0},
                     {out_allowed ? out[0] : -1, POLLIN, 0}};
    poll(fds, 2, 10);
    if (terminal_open && fds[0].revents != 0) {
      ssize_t n = read(master, buffer, sizeof buffer);
      // EIO once the program has ended and no one holds the terminal any more.
      if (n <= 0)
        terminal_open = false;
      else
        run.terminal.append(buffer, static_cast<size_t>(n));
    }
    if (out_allowed && fds[1].revents != 0) {
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0)
        out_open = false;
      else
        run.out.append(buffer, static_cast<size_t>(n));
      next_read = now + std::chrono::milliseconds(10);
    }
  }
  close(master);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class ProgressCliTest : public ::testing::Test {
 protected:
  static constexpr int kFiles = 700;
  void SetUp() override {
    for (int i = 0; i < kFiles; ++i) fTmp.write("tree/sub/f" + std::to_string(i));
  }
  // Rows of about 1 KiB: some 700 KiB of output.
  std::vector<std::string> Args(std::vector<std::string> pMore = {}) const {
    std::vector<std::string> args{"/NOTITLE", "/NOHEADER", "/USECOLUMNS",
                                  "Name,FixColumn " + std::string(1000, 'x')};
    args.insert(args.end(), pMore.begin(), pMore.end());
    args.push_back(fTmp / "tree");
    return args;
  }
  void ExpectAllRows(const TerminalRun& pRun) const {
    EXPECT_EQ(pRun.exit_code, 0);
    EXPECT_EQ(crlf_lines(strip_bom(pRun.out)).size(), static_cast<size_t>(kFiles));
    EXPECT_EQ(pRun.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(pRun.out.find(" items, "), std::string::npos);
  }
  TempDir fTmp;
};

TEST_F(ProgressCliTest, LineOnTheTerminalWhileTheListingGoesToAPipe) {
  auto run = run_with_terminal(fTmp.path(), Args());
  ExpectAllRows(run);
  // Each drawing returns to the line start, and clears the rest of the line.
  const std::regex drawing("\r([0-9,]+) items, [0-9,]+/s, [0-9]+:[0-9]{2}, [^\r\x1b]*\x1b\\[K");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(run.terminal, match, drawing)) << run.terminal;
  EXPECT_NE(match.str().find("/sub/"), std::string::npos) << match.str();
  // A line of 100 columns holds at most 99 of them.
  EXPECT_LE(match.str().size(), 1 + 99 + 3u);
  // Erased at the end; nothing else reached the terminal.
  EXPECT_EQ(run.terminal.substr(run.terminal.size() - 4), "\r\x1b[K");
  EXPECT_EQ(std::regex_replace(run.terminal, std::regex("\r[^\r\x1b]*\x1b\\[K"), ""), "");
}

TEST_F(ProgressCliTest, NoLineWhereItWouldDisturb) {
  // Standard error into a file (logs stay clean), debug output, or switched off.
  const std::string error_file = fTmp / "err.txt";
  auto run = run_with_terminal(fTmp.path(), Args(), {}, error_file);
  ExpectAllRows(run);
  EXPECT_EQ(strip_bom(slurp(error_file)), "");

  struct {
    std::vector<std::string> more_args;
    std::vector<std::string> environment;
  } cases[] = {
      {{"/DEBUG"}, {}},
      {{}, {"TRAVANEL_PROGRESS=0"}},
  };
  for (const auto& c : cases) {
    run = run_with_terminal(fTmp.path(), Args(c.more_args), c.environment);
    ExpectAllRows(run);
    EXPECT_EQ(run.terminal, "");
  }
}

}  // namespace
}  // namespace travanel_test
