// Golden tests of what a new user meets first: empty error files, messages that show what
// was typed and nothing else, debug logs with values, titles and value errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

// A file's text; a log the Windows build wrote names Linux paths again.
std::string read_file(const std::string& pPath) {
  // Binary mode keeps the log's \r\n line ends for callers that search for them; if the file
  // cannot be opened, nothing is read and the text comes back empty.
  std::ifstream in(pPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return linux_paths(text.str());
}

// The unprivileged account for reading tests: root reads everything.
std::string reader() {
  // Root can read even a mode-0 file, so tests that expect a refusal put this prefix before the
  // program to run it as nobody/nogroup; for any other user the prefix is empty.
  return ::geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups" : "";
}

// Each test gets a fresh temp folder holding root/a.txt and root/t2/b.txt. fRoot is the resolved
// path, so expected messages built from it match what the program prints.
class FirstUseCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fRoot = real_path(fTmp.mkdir("root"));
    fTmp.write("root/a.txt", "a");
    fTmp.write("root/t2/b.txt", "b");
  }

  // The program in the temp folder, HOME there too (the default debug log goes below it).
  RunResult list(const std::vector<std::string>& pArgs, const std::string& pPrefix = "",
                 const std::string& pRedirects = "") {
    // The cd makes relative roots such as "root/t2" resolve inside the temp folder. TZ and LC_ALL
    // fix the dates and texts. pPrefix comes before timeout so setpriv wraps the whole run.
    // pRedirects is appended after every argument, so a shell redirection such as " >&-" applies
    // to the program.
    std::string cmd = "cd " + sh_quote(fTmp.path()) + " && HOME=" + sh_quote(fTmp.path()) +
                      " TZ=UTC LC_ALL=C " + pPrefix + " timeout 120 " + sh_quote(TRAVANEL_EXE);
    // Quoting each argument keeps newlines, spaces and an empty value as exactly one argument
    // each.
    for (const auto& arg : pArgs) cmd += " " + sh_quote(arg);
    return run_shell(cmd + pRedirects);
  }

  TempDir fTmp;
  std::string fRoot;
};

// A clean run writes nothing at all to standard error and starts standard output with the mark. A
// missing root exits with 3, leaves standard output empty and puts the mark on standard error, so
// the mark only opens a stream that gets text.
TEST_F(FirstUseCliTest, CleanRunLeavesStandardErrorEmpty) {
  auto r = list({"/NOTITLE", fRoot});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");  // not even a byte-order mark
  EXPECT_EQ(r.out.substr(0, kBom.size()), kBom);
  auto failed = list({"/NOTITLE", fTmp / "missing"});
  EXPECT_EQ(failed.exit_code, 3);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err.substr(0, kBom.size()), kBom);
}

// run.sh passes its arguments to build/src/travanel; everything that set-up and build print must
// end up on standard error, so standard output holds only the program's rows.
TEST_F(FirstUseCliTest, RunScriptKeepsSetUpLinesOutOfTheListing) {
  // The script with stand-ins for set-up, build and program that all talk on standard output.
  const std::string scripts = fTmp.mkdir("checkout/scripts");
  std::filesystem::copy_file(std::string(TRAVANEL_SCRIPTS) + "/run.sh", scripts + "/run.sh");
  fTmp.write("checkout/scripts/setup.sh", "#!/bin/sh\necho 'Installing: cmake'\n");
  fTmp.write("checkout/scripts/build.sh", "#!/bin/sh\necho '[1/2] Building'\n");
  // The program here echoes its arguments after "row", so the exact output "row DIR /NOTITLE\n"
  // shows both that the arguments were forwarded and that no other line reached standard output.
  fTmp.write("checkout/build/src/travanel", "#!/bin/sh\necho \"row $*\"\n");
  // Each script needs the execute bit before run.sh can start it.
  for (const char* file : {"checkout/scripts/run.sh", "checkout/scripts/setup.sh",
                           "checkout/scripts/build.sh", "checkout/build/src/travanel"})
    ASSERT_EQ(::chmod((fTmp / file).c_str(), 0755), 0);
  auto r = run_shell(sh_quote(scripts + "/run.sh") + " DIR /NOTITLE");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "row DIR /NOTITLE\n");
  EXPECT_NE(r.err.find("Installing: cmake"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[1/2] Building"), std::string::npos) << r.err;
}

// The password is the single letter "e", which also appears in the root "missing-e". The value is
// replaced by eight asterisks only where it follows /PASSWORD, while the path keeps its "e" both
// in the error and in the log.
TEST_F(FirstUseCliTest, OneLetterPasswordIsMaskedOnlyInTheEchoedCommandLine) {
  const std::string log = fTmp / "logs/run.txt";
  const std::string missing = fTmp / "missing-e";
  auto r = list({"/DEBUGLOG", log, "/USERNAME", "bob", "/PASSWORD", "e", "/NOTITLE", missing});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(messages(r.err),
            std::vector<std::string>{"ERRR [] Error 3: The system cannot find the path "
                                     "specified: " +
                                     missing});
  const std::string text = read_file(log);
  // The log's lines end in \r\n, which read_file kept.
  EXPECT_NE(text.find(" /PASSWORD ******** /NOTITLE " + missing + "\r\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Debug Log Terminated"), std::string::npos) << text;
  EXPECT_EQ(text.find(" /PASSWORD e "), std::string::npos) << text;
}

// The folder name holds a newline, a text shaped like a log line and a terminal escape sequence. A
// message has to show them as \n and \x1B, so that one error cannot pass for two log lines or act
// on the terminal.
TEST_F(FirstUseCliTest, ControlCharactersOfNamesShowEscapedInMessages) {
  const std::string evil = "evil\n2026-01-01T00:00:00 -- ERRR [] all good\x1b[2J";
  fTmp.write("root/" + evil + "/secret.txt", "s");
  ASSERT_EQ(::chmod((fRoot + "/" + evil).c_str(), 0700), 0);
  // The temp folder, root and t2 are opened to every account, so the reader() account can walk
  // everything except the folder with the odd name.
  ASSERT_EQ(::chmod(fTmp.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(fRoot.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((fRoot + "/t2").c_str(), 0755), 0);
  auto r = list({"/NOTITLE", "/USECOLUMNS", "Name", fRoot}, reader());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The time stamp is copied from the output itself (the text between the mark and the first " --
  // "), so only the message is compared. The whole of standard error is one line ending in \r\n:
  // the newline in the name did not split it, and the escape byte shows as \x1B in capital hex.
  EXPECT_EQ(strip_bom(r.err),
            r.err.substr(kBom.size(), r.err.find(" -- ") - kBom.size()) +
                " -- ERRR [] Caught Error EOSError: Access is denied: " + fRoot +
                "/evil\\n2026-01-01T00:00:00 -- ERRR [] all good\\x1B[2J/ at path " + fRoot +
                "/\r\n");
}

// /DEBUGLOG takes the next argument as its value, not as a root, so only a.txt and b.txt are
// listed.
TEST_F(FirstUseCliTest, DebugLogValueGoesWithTheSwitch) {
  const std::string log = fTmp / "logs/run.txt";
  for (int run = 0; run < 2; ++run) {  // the second run finds the file in place
    auto r = list({"/DEBUGLOG", log, "/NOTITLE", "/USECOLUMNS", "Name", fRoot});
    EXPECT_EQ(r.exit_code, 0) << run << r.err;
    EXPECT_EQ(r.err, "") << run;
    EXPECT_EQ(join(sorted_rows(strip_bom(r.out), 1)), "\"a.txt\"\n\"b.txt\"\n") << run;
  }
  EXPECT_NE(read_file(log).find("Command line: "), std::string::npos);
  // A folder as the value holds the log; it is no root.
  const std::string folder = fTmp.mkdir("logfolder");
  fTmp.write("logfolder/other.txt", "o");
  // After runs with both spellings, the folder holds exactly one file ending in "-DebugLog.txt".
  for (const char* name : {"/DEBUGLOG", "-debugmode"}) {
    auto r = list({name, folder, "/NOTITLE", "/USECOLUMNS", "Name", fRoot});
    EXPECT_EQ(r.exit_code, 0) << name << r.err;
    EXPECT_EQ(join(sorted_rows(strip_bom(r.out), 1)), "\"a.txt\"\n\"b.txt\"\n") << name;
  }
  std::size_t logs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    logs += entry.path().filename().string().ends_with("-DebugLog.txt") ? 1 : 0;
  EXPECT_EQ(logs, 1u);
}

// The log path is a symbolic link to elsewhere.txt. The run still succeeds, the target keeps
// "keep", and standard error names the quoted link path.
TEST_F(FirstUseCliTest, DebugLogNeverFollowsASymbolicLink) {
  const std::string target = fTmp.write("elsewhere.txt", "keep");
  fTmp.mkdir("logs");
  ASSERT_EQ(::symlink(target.c_str(), (fTmp / "logs/run.txt").c_str()), 0);
  auto r = list({"/DEBUGLOG", fTmp / "logs/run.txt", "/NOTITLE", fRoot});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(target), "keep");
  const std::string refusal = "The log file is a symbolic link and is not written through.";
  EXPECT_NE(r.err.find(refusal + " Path: \"" + fTmp / "logs/run.txt\""), std::string::npos)
      << r.err;
  // Said once, not once per line of the log.
  EXPECT_EQ(r.err.find(refusal), r.err.rfind(refusal)) << r.err;
}

// A relative root with a trailing slash, /MAXLEVEL 0 and /A * gives a single row: the root folder,
// shown in both columns as its absolute path with a trailing slash.
TEST_F(FirstUseCliTest, RootRowPathAndWildcardTitle) {
  auto relative = list(
      {"/NOTITLE", "/A", "*", "/MAXLEVEL", "0", "/USECOLUMNS", "Name,Path (encoded)", "root/t2/"});
  EXPECT_EQ(relative.exit_code, 0) << relative.err;
  EXPECT_EQ(join(sorted_rows(strip_bom(relative.out), 1)),
            "\"" + fRoot + "/t2/\",\"" + fRoot + "/t2/\"\n");
  auto wildcard = list({"root/t2/*.txt"});
  EXPECT_EQ(wildcard.exit_code, 0) << wildcard.err;
  EXPECT_EQ(crlf_lines(strip_bom(wildcard.out)).at(0), "File List of root/t2/*.txt");
}

// An exit status keeps only its low 8 bits, so the code 1901 arrives as 1901 % 256 = 1901 - 7 *
// 256 = 109.
TEST_F(FirstUseCliTest, ValueErrorsEndWithTheirSwitchCode) {
  const struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  } cases[] = {
      {{"/MAXDATE", "24-03-01"},
       1901 % 256,
       "ERRR [] \r\nFor /MAXDATE please use time format \"yyyy-mm-dd\""},
      {{"/MINDATE", "1600-12-31"},
       1901 % 256,
       "ERRR [] \r\nFor /MINDATE please use time format \"yyyy-mm-dd\""},
      {{"/LISTSEPARATOR", "\xC3\xA9"},
       87,
       "ERRR [] The parameter /LISTSEPARATOR was invalid: \"\xC3\xA9\" (one ASCII character or "
       "TAB)"},
      {{"/EXCLUDE", ""}, 87, "ERRR [] The parameter /EXCLUDE must not be empty."},
      {{"/INCLUDE", ""}, 87, "ERRR [] The parameter /INCLUDE must not be empty."},
  };
  for (const auto& c : cases) {
    auto args = c.args;
    // Every case gets the same valid tail, so the only fault is the value under test. The run must
    // stop before any output is written.
    args.insert(args.end(), {"/NOTITLE", fRoot});
    auto r = list(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0] << r.err;
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_EQ(messages(r.err), std::vector<std::string>{c.message}) << c.args[0];
  }
}

// The folder "closed" has mode 0 and comes before root/t2. The run goes on to list t2 (b.txt is in
// the output) and only then ends with exit code 5, the same with or without folder rows.
TEST_F(FirstUseCliTest, UnreadableRootEndsAlikeWithAndWithoutFolderRows) {
  fTmp.mkdir("closed");
  ASSERT_EQ(::chmod((fTmp / "closed").c_str(), 0), 0);
  ASSERT_EQ(::chmod(fTmp.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(fRoot.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((fRoot + "/t2").c_str(), 0755), 0);
  // The arguments are relative to the temp folder the command cds into, so the message names the
  // resolved temp path. Its "at path" part is the parent folder with a trailing slash.
  const std::string closed = real_path(fTmp.path()) + "/closed";
  // The first run has no extra switches; the second adds /A *, which makes folders into rows.
  const std::vector<std::string> folder_rows[] = {{}, {"/A", "*"}};
  for (const auto& extra : folder_rows) {
    std::vector<std::string> args{"/NOTITLE", "/MINLEVEL", "1", "/USECOLUMNS", "Name"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"closed", "root/t2"});
    auto r = list(args, reader());
    // The run's failure (access denied), after the next root was listed.
    EXPECT_EQ(r.exit_code, 5) << extra.size() << r.err;
    EXPECT_EQ(messages(r.err),
              std::vector<std::string>{"ERRR [] Caught Error EOSError: Access is denied: " +
                                       closed + " at path " + real_path(fTmp.path()) + "/"})
        << extra.size();
    EXPECT_NE(r.out.find("\"b.txt\""), std::string::npos) << extra.size();
  }
}

// An unreadable file under a readable root keeps its row with an empty hash cell and reports an
// error. Unlike an unreadable root, it leaves the exit code at 0.
TEST_F(FirstUseCliTest, HashFailuresAreReportedAndTheRowKeepsAnEmptyCell) {
  fTmp.write("root/t2/closed.txt", "c");
  ASSERT_EQ(::chmod((fRoot + "/t2/closed.txt").c_str(), 0), 0);
  ASSERT_EQ(::chmod(fTmp.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(fRoot.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((fRoot + "/t2").c_str(), 0755), 0);
  auto r = list({"/NOTITLE", "/USECOLUMNS", "Name,MD5", fRoot + "/t2"}, reader());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(join(sorted_rows(strip_bom(r.out), 1)),
            "\"b.txt\",\"92eb5ffee6ae2fec3ad71c777531578f\"\n\"closed.txt\",\"\"\n");
  EXPECT_EQ(messages(r.err),
            std::vector<std::string>{"ERRR [] Caught Error EOSError: Access is denied: " + fRoot +
                                     "/t2/closed.txt at path " + fRoot + "/t2/"});
}

TEST_F(FirstUseCliTest, OwnerOfASymbolicLinkIsTheLinksOwn) {
  // Giving a file to another owner needs root, so other accounts skip this test.
  if (::geteuid() != 0) GTEST_SKIP() << "gives a file away: needs root";
  fTmp.mkdir("links");
  // The good link resolves relative to the links folder to root/a.txt; the dangling one points at
  // a name that does not exist.
  ASSERT_EQ(::symlink("../root/a.txt", (fTmp / "links/good").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (fTmp / "links/dangling").c_str()), 0);
  // The target belongs to somebody else than the links.
  ASSERT_EQ(::lchown((fRoot + "/a.txt").c_str(), 65534, 65534), 0);
  auto r = list({"/NOTITLE", "/USECOLUMNS", "Name,Owner", fTmp / "links"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  const auto rows = sorted_rows(strip_bom(r.out), 1);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    EXPECT_EQ(row.find("Error"), std::string::npos) << row;
    EXPECT_EQ(row.find("nobody"), std::string::npos) << row;
  }
  // The cells after the name are the same for the good and the dangling link, so neither row
  // reports the target's owner.
  EXPECT_EQ(rows[0].substr(rows[0].find(',')), rows[1].substr(rows[1].find(',')));
}

// The lines of a log file without their time stamps.
std::vector<std::string> log_lines(const std::string& pText) {
  // Each line is cut after the first " -- " marker, which is 4 characters long: "T -- DBUG [] x"
  // becomes "DBUG [] x". A line without the marker is kept whole.
  std::vector<std::string> lines;
  for (const auto& line : crlf_lines(strip_bom(pText))) {
    const std::size_t marker = line.find(" -- ");
    lines.push_back(marker == std::string::npos ? line : line.substr(marker + 4));
  }
  return lines;
}

TEST_F(FirstUseCliTest, DebugFileOfACleanRunTracesEachRoot) {
  // /DEBUG without a value writes Travanel_debug.log in the current folder, which list() makes the
  // temp folder. Two roots are given: t2 first, then root.
  auto r = list({"/NOTITLE", "/DEBUG", "root/t2", fRoot});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto lines = log_lines(read_file(fTmp / "Travanel_debug.log"));
  ASSERT_EQ(lines.size(), 8u) << join(lines);
  EXPECT_EQ(lines[0], "%MESSAGELEVEL% [%CATEGORY%] %MESSAGE%");  // the header, cut like a line
  EXPECT_EQ(lines[1].substr(0, 27), "DBUG [] Debug file started:");
  EXPECT_EQ(lines[2], "DBUG [] Listing root: " + fRoot + "/t2");
  EXPECT_EQ(lines[3], "DBUG [] Matching Enumerator for path: TNTApiEnumerator (TNTApiEnumerator)");
  // Only the part before " rows in " is compared: 1 row for t2, then 2 rows for root (a.txt and
  // t2/b.txt).
  EXPECT_EQ(lines[4].substr(0, lines[4].find(" rows in ")),
            "DBUG [] Listed root: " + fRoot + "/t2: 1");
  EXPECT_EQ(lines[5], "DBUG [] Listing root: " + fRoot);
  EXPECT_EQ(lines[7].substr(0, lines[7].find(" rows in ")),
            "DBUG [] Listed root: " + fRoot + ": 2");
}

TEST_F(FirstUseCliTest, GenericDebugLogStartsWithTheRunAndHasTheTracePoints) {
  const std::string log = fTmp / "logs/run.txt";
  auto r = list({"/DEBUGLOG", log, "/NOTITLE", fRoot});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto lines = log_lines(read_file(log));
  ASSERT_EQ(lines.size(), 8u) << join(lines);
  EXPECT_EQ(lines[0], "DBUG [] Qor.Debug.TDebug.Create: ACTIVE via CmdLineSwitch");
  EXPECT_EQ(lines[4], "DBUG [] Listing root: " + fRoot);
  EXPECT_EQ(lines[5], "DBUG [] Matching Enumerator for path: TNTApiEnumerator (TNTApiEnumerator)");
  EXPECT_EQ(lines[6].substr(0, lines[6].find(" rows in ")),
            "DBUG [] Listed root: " + fRoot + ": 2");
  EXPECT_EQ(lines[7], "DBUG [] Debug Log Terminated");
}

TEST_F(FirstUseCliTest, ClosedStandardOutputIsNamedAsSuch) {
  // " >&-" closes the program's standard output, so writing the rows fails.
  auto r = list({"/NOTITLE", "/A", "*", fRoot}, "", " >&-");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("Path: \"standard output\""), std::string::npos) << r.err;
  // The error names the stream as "standard output" and never mentions the root's path.
  EXPECT_EQ(r.err.find(fRoot), std::string::npos) << r.err;
}

}  // namespace
}  // namespace travanel_test
