// Golden test of the read-ahead workers: a listing with them is byte for byte the listing
// without them (TRAVANEL_READ_AHEAD=0), messages included and in the same order, on a tree
// with several levels, hundreds of files, links, unreadable folders and a closed standard
// output; and on many folders, deep and wide, with unreadable ones among them, for several
// numbers of workers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

class ReadAheadCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fRoot = real_path(fTmp.path()) + "/root";
    for (int a = 0; a < 5; ++a)
      for (int b = 0; b < 4; ++b)
        for (int f = 0; f < 12; ++f)
          fTmp.write("root/level " + std::to_string(a) + "/sub" + std::to_string(b) + "/f" +
                         std::to_string(f) + (f % 3 ? ".txt" : ".dat"),
                     std::string(static_cast<std::size_t>(f * 31), 'x'));
    // More output than a pipe holds, so a closed pipe meets the walk midway.
    for (int f = 0; f < 2000; ++f) fTmp.write("root/wide/item " + std::to_string(f));
    fTmp.write("root/skip/hidden.txt", "h");
    fTmp.write("root/a/b/c/d/e/deep.txt", "deep");
    fTmp.mkdir("root/empty");
    fTmp.write("root/level 1/locked/secret.txt", "s");
    fTmp.write("root/locked too/inner/secret.txt", "s");
    ::symlink("level 0", (fRoot + "/link to folder").c_str());
    ::symlink("wide/item 1", (fRoot + "/link to file").c_str());
    ::symlink("nowhere", (fRoot + "/dangling").c_str());
    // The reader is an unprivileged account: root reads every folder.
    ::chmod(fTmp.path().c_str(), 0755);
    ::chmod((fRoot + "/level 1/locked").c_str(), 0700);
    ::chmod((fRoot + "/locked too").c_str(), 0700);
    fReader = ::geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    // Reading a folder sets its access time once: the compared runs see it settled.
    list({}, true);
  }

  RunResult list(const std::vector<std::string>& pSwitches, bool pReadAhead,
                 const std::string& pRedirect = "") {
    std::string cmd =
        "cd / && TZ=UTC LC_ALL=C TRAVANEL_READ_AHEAD=" + std::string(pReadAhead ? "1" : "0") + " " +
        fReader + sh_quote(TRAVANEL_EXE);
    for (const auto& s : pSwitches) cmd += " " + sh_quote(s);
    return run_shell(cmd + " " + sh_quote(fRoot) + pRedirect);
  }

  TempDir fTmp;
  std::string fRoot;
  std::string fReader;
};

TEST_F(ReadAheadCliTest, SameOutputAndMessagesAsWithoutReadAhead) {
  const std::vector<std::string> cases[] = {
      {},
      {"/A", "*"},
      {"/EXCLUDE", "*skip*", "/MAXLEVEL", "3"},
      {"/MINLEVEL", "3", "/INCLUDE", "*.txt"},
      {"/USECOLUMNS", "Name,Size,Attributes,Hardlinks,DirLevel,LinkTarget,Owner"},
  };
  for (const auto& switches : cases) {
    std::string label;
    for (const auto& s : switches) label += s + " ";
    auto alone = list(switches, false);
    auto ahead = list(switches, true);
    EXPECT_EQ(ahead.exit_code, alone.exit_code) << label;
    EXPECT_EQ(ahead.out, alone.out) << label;
    EXPECT_EQ(messages(ahead.err), messages(alone.err)) << label;
    EXPECT_GT(crlf_lines(alone.out).size(), 100u) << label << alone.err;
  }
  // The unreadable folders are reported (by a reader they are unreadable for).
  auto r = list({}, true);
  auto reported = messages(r.err);
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported,
            (std::vector<std::string>{"ERRR [] Caught Error EOSError: Access is denied: " + fRoot +
                                          "/level 1/locked/ at path " + fRoot + "/level 1/",
                                      "ERRR [] Caught Error EOSError: Access is denied: " + fRoot +
                                          "/locked too/ at path " + fRoot + "/"}));
}

// Many folders read at once: a wide level, a tree deep and wide, a chain deeper than the
// workers go, unreadable folders at every depth (reported in the walk's order).
TEST_F(ReadAheadCliTest, ManyFoldersAnyNumberOfWorkers) {
  const std::string many = fRoot + "/many";
  std::vector<std::string> locked;
  for (int w = 0; w < 400; ++w) {
    const std::string folder = "root/many/wide/w" + std::to_string(w);
    for (int f = 0; f < w % 5; ++f) fTmp.write(folder + "/f" + std::to_string(f) + ".txt", "w");
    if (w % 5 == 0) fTmp.mkdir(folder);
    if (w % 37 == 3) locked.push_back(many + "/wide/w" + std::to_string(w));
  }
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c)
        for (int d = 0; d < 3; ++d) {
          const std::string folder = "root/many/dw/a" + std::to_string(a) + "/b" +
                                     std::to_string(b) + "/c" + std::to_string(c) + "/d" +
                                     std::to_string(d);
          fTmp.write(folder + "/f.dat", std::string(static_cast<std::size_t>(d * 10), 'd'));
          if ((a * 16 + b * 4 + c) % 11 == 5 && d == 1) locked.push_back(fRoot + folder.substr(4));
        }
  std::string chain = "root/many/chain";
  for (int level = 0; level < 70; ++level) {
    chain += "/l" + std::to_string(level);
    fTmp.write(chain + "/f.txt", "c");
    if (level == 20) {
      fTmp.write(chain + "/side/f.txt", "s");
      locked.push_back(fRoot + chain.substr(4) + "/side");
    }
    if (level == 66) locked.push_back(fRoot + chain.substr(4));
  }
  for (const auto& folder : locked) ::chmod(folder.c_str(), 0700);
  const auto run = [&](const std::string& pWorkers, bool pReadAhead,
                       const std::string& pLimit = "") {
    return run_shell("cd / && TZ=UTC LC_ALL=C TRAVANEL_READ_AHEAD=" +
                     std::string(pReadAhead ? "1" : "0") +
                     " TRAVANEL_READ_AHEAD_WORKERS=" + pWorkers + " " + pLimit + fReader +
                     "timeout 60 " + sh_quote(TRAVANEL_EXE) + " /A '*' " + sh_quote(many));
  };
  run("", true);  // access times settle
  const auto alone = run("", false);
  EXPECT_GT(crlf_lines(alone.out).size(), 1500u) << alone.err;
  for (const std::string workers : {"", "1", "3", "8"}) {
    const auto ahead = run(workers, true);
    EXPECT_EQ(ahead.exit_code, alone.exit_code) << workers;
    EXPECT_EQ(ahead.out, alone.out) << workers;
    EXPECT_EQ(messages(ahead.err), messages(alone.err)) << workers;
  }
  // Open-file limits that leave the workers a budget of one or two batches and folders.
  for (const std::string limit : {"24", "40"}) {
    const auto ahead = run("", true, "prlimit --nofile=" + limit + " ");
    EXPECT_EQ(ahead.exit_code, alone.exit_code) << limit;
    EXPECT_EQ(ahead.out, alone.out) << limit;
    EXPECT_EQ(messages(ahead.err), messages(alone.err)) << limit;
  }
  if (!fReader.empty())
    EXPECT_EQ(messages(alone.err).size(), locked.size()) << alone.err;
}

TEST_F(ReadAheadCliTest, ClosedOutputEndsTheRunAtOnce) {
  // The exit code goes to standard error, past the pipe that closes.
  auto r = run_shell("(cd / && TRAVANEL_READ_AHEAD=1 timeout 60 " + sh_quote(TRAVANEL_EXE) + " " +
                     sh_quote(fRoot) + "; echo \"exit $?\" >&2) | head -c 100 >/dev/null");
  EXPECT_EQ(strip_bom(r.err), "exit 0\n");
}

}  // namespace
}  // namespace travanel_test
