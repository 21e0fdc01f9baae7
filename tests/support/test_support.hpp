#pragma once
// Shared helpers for tests: a temporary folder per test and running the real executable.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace travanel_test {

// The executable under test: the build's own, or the one the environment variable
// TRAVANEL_EXE names (the Windows stage passes a wrapper that runs travanel.exe under Wine).
inline const char* travanel_exe() {
  static const std::string exe = [] {
    const char* named = std::getenv("TRAVANEL_EXE");
    return std::string(named != nullptr && *named != '\0' ? named : TRAVANEL_BUILT_EXE);
  }();
  return exe.c_str();
}
#define TRAVANEL_EXE (::travanel_test::travanel_exe())

// True when the executable under test is the Windows build under Wine.
inline bool under_wine() {
  const char* wine = std::getenv("TRAVANEL_UNDER_WINE");
  return wine != nullptr && *wine == '1';
}

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/travanel-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    fPath = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    // Make everything writable again so that permission fixtures can be removed.
    std::filesystem::permissions(fPath, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(
             fPath, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(fPath, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return fPath; }
  std::string operator/(const std::string& pRelative) const { return fPath + "/" + pRelative; }

  // Writes a file (creating its folders) and returns its full path.
  std::string write(const std::string& pRelative, const std::string& pContent = "") const {
    std::string full = *this / pRelative;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << pContent;
    return full;
  }
  std::string mkdir(const std::string& pRelative) const {
    std::string full = *this / pRelative;
    std::filesystem::create_directories(full);
    return full;
  }

 private:
  std::string fPath;
};

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs a shell command line (the caller quotes), capturing standard output and error.
inline RunResult run_shell(const std::string& pCommand) {
  TempDir tmp;
  std::string out_file = tmp / "out", err_file = tmp / "err";
  std::string cmd = "(" + pCommand + ") >" + out_file + " 2>" + err_file + " </dev/null";
  int status = std::system(cmd.c_str());
  RunResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  r.out = slurp(out_file);
  r.err = slurp(err_file);
  return r;
}

// Quotes one argument for /bin/sh.
inline std::string sh_quote(const std::string& pArg) {
  std::string q = "'";
  for (char c : pArg) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// Runs the travanel executable with the given arguments.
inline RunResult run_travanel(const std::vector<std::string>& pArgs,
                              const std::string& pEnvPrefix = "TZ=UTC LC_ALL=C") {
  std::string cmd = pEnvPrefix + " " + sh_quote(TRAVANEL_EXE);
  for (const auto& a : pArgs) cmd += " " + sh_quote(a);
  return run_shell(cmd);
}

// Writes an archive of one of tests/fixtures/zip/make_zip.py's shapes (odd archives from the
// wild, header by header) to pPath; the exit code of the writer.
inline int write_zip_shape(const std::string& pPath, const std::string& pShape,
                           unsigned long long pCount = 0) {
  // The system's interpreter when there is one: it starts faster than a version manager's.
  return run_shell("$(command -v /usr/bin/python3 || command -v python3) " +
                   sh_quote(std::string(TRAVANEL_FIXTURES) + "/zip/make_zip.py") + " " + pShape +
                   " " + sh_quote(pPath) + " " + std::to_string(pCount))
      .exit_code;
}

}  // namespace travanel_test
