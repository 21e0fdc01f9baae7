#pragma once
// Runs a piece of the program in a forked child whose standard streams the test chooses,
// and reports how the child ended. The console keeps process-wide state, so every test
// that writes through it does so in a child of its own.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "diagnostics/console.hpp"
#include "sysutils/command_line.hpp"

namespace travanel_test {

struct ChildStreams {
  int out = -1;  // fd that becomes standard output in the child, -1 keeps the test's own
  int err = -1;
};

// Forks; the child installs the streams and arguments, runs pBody and ends with
// TConsole::Finish(pBody's result). Returns the child's exit code, -1 when it crashed.
inline int run_in_child(const ChildStreams& pStreams, const std::vector<std::string>& pArgs,
                        const std::function<int()>& pBody) {
  pid_t pid = fork();
  if (pid == 0) {
    if (pStreams.out >= 0) dup2(pStreams.out, STDOUT_FILENO);
    if (pStreams.err >= 0) dup2(pStreams.err, STDERR_FILENO);
    std::vector<std::string> args{"travanel"};
    args.insert(args.end(), pArgs.begin(), pArgs.end());
    qor::sysutils::SetProcessArguments(args);
    int code = pBody();
    _exit(qor::diagnostics::TConsole::Finish(code));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int open_for_writing(const std::string& pPath) {
  return open(pPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

inline std::string slurp(const std::string& pPath) {
  std::ifstream in(pPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string read_all(int pFd) {
  std::string data;
  char buf[4096];
  for (;;) {
    ssize_t n = read(pFd, buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

inline const std::string kBom = "\xEF\xBB\xBF";

}  // namespace travanel_test
