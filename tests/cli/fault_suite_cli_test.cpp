// Golden tests of hostile trees and inputs: unreadable folders, special files, a very deep
// tree, link loops, damaged archives and links, and what the program may write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

constexpr int kDeepLevels = 10000;

std::string read_file(const std::string& pPath) {
  std::ifstream in(pPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every path below pFolder with the content of its regular files, for before/after checks.
std::set<std::string> snapshot(const std::string& pFolder) {
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(pFolder)) {
    std::string line = entry.path().string();
    if (entry.is_regular_file()) line += "=" + read_file(entry.path().string());
    entries.insert(line);
  }
  return entries;
}

// Builds pFolder/d/d/.../d (pLevels folders) with leaf.txt at the bottom, relative to each
// parent's descriptor so that no path length limit applies.
void make_deep_tree(const std::string& pFolder, int pLevels) {
  int fd = ::open(pFolder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < pLevels; ++level) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << level;
    int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(child, 0) << level;
    fd = child;
  }
  int leaf = ::openat(fd, "leaf.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(leaf, 0);
  ASSERT_EQ(::write(leaf, "x", 1), 1);
  ::close(leaf);
  ::close(fd);
}

// Removes what make_deep_tree built, bottom up: the temp folder's own removal works on
// whole paths and stops at the system's path length limit.
void remove_deep_tree(const std::string& pFolder, int pLevels) {
  std::vector<int> fds{::open(pFolder.c_str(), O_RDONLY | O_DIRECTORY)};
  for (int level = 0; level < pLevels && fds.back() >= 0; ++level)
    fds.push_back(::openat(fds.back(), "d", O_RDONLY | O_DIRECTORY));
  if (fds.back() >= 0) ::unlinkat(fds.back(), "leaf.txt", 0);
  // A file "f" on a level is removed too (chains with a file per level).
  for (int fd : fds)
    if (fd >= 0) ::unlinkat(fd, "f", 0);
  for (std::size_t k = fds.size() - 1; k > 0; --k) {
    if (fds[k] >= 0) ::close(fds[k]);
    if (fds[k - 1] >= 0) ::unlinkat(fds[k - 1], "d", AT_REMOVEDIR);
  }
  if (fds[0] >= 0) ::close(fds[0]);
}

class FaultSuiteCliTest : public ::testing::Test {
 protected:
  void SetUp() override { fRoot = real_path(fTmp.mkdir("root")); }

  // The program with a time limit: a blocking open or an endless walk fails the test.
  RunResult list(const std::vector<std::string>& pArgs, const std::string& pPrefix = "") {
    std::string cmd = "cd " + sh_quote(fTmp.path()) + " && TZ=UTC LC_ALL=C " + pPrefix +
                      " timeout 120 " + sh_quote(TRAVANEL_EXE);
    for (const auto& arg : pArgs) cmd += " " + sh_quote(arg);
    return run_shell(cmd);
  }

  std::string rows(const RunResult& pResult, std::size_t pHeaderLines = 1) {
    return join(sorted_rows(replace_all(strip_bom(pResult.out), fRoot, "<ROOT>"), pHeaderLines));
  }

  TempDir fTmp;
  std::string fRoot;
};

TEST_F(FaultSuiteCliTest, UnreadableFolderIsReportedAndTheRestListed) {
  fTmp.write("root/locked/secret.txt", "s");
  fTmp.write("root/open/b.txt", "bb");
  fTmp.write("root/c.txt", "c");
  ASSERT_EQ(::chmod((fRoot + "/locked").c_str(), 0700), 0);
  // The reader is an unprivileged account: root reads every folder.
  ASSERT_EQ(::chmod(fTmp.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(fRoot.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((fRoot + "/open").c_str(), 0755), 0);
  const std::string reader =
      ::geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups" : "";
  auto r = list({"/NOTITLE", "/USECOLUMNS", "Name,FullPath", fRoot}, reader);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(rows(r),
            "\"b.txt\",\"<ROOT>/open/b.txt\"\n"
            "\"c.txt\",\"<ROOT>/c.txt\"\n");
  EXPECT_EQ(messages(r.err),
            std::vector<std::string>{"ERRR [] Caught Error EOSError: Access is denied: " + fRoot +
                                     "/locked/ at path " + fRoot + "/"});
}

TEST_F(FaultSuiteCliTest, SocketAndFifoNeverBlockTheHashes) {
  fTmp.write("root/a.txt", "a");
  ASSERT_EQ(::mkfifo((fRoot + "/pipe").c_str(), 0644), 0);
  const std::string socket_path = fRoot + "/sock";
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(sock, 1), 0);
  auto r = list({"/NOTITLE", "/USECOLUMNS", "Name,MD5,Attributes", fRoot});
  ::close(sock);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  EXPECT_EQ(rows(r),
            "\"a.txt\",\"0cc175b9c0f1b6a831c399e269772661\",\"A\"\n"
            "\"pipe\",\"\",\"S\"\n"
            "\"sock\",\"\",\"S\"\n");
}

TEST_F(FaultSuiteCliTest, TenThousandLevelsAreListedCompletely) {
  make_deep_tree(fRoot, kDeepLevels);
  auto r = list(
      {"/NOTITLE", "/A", "*", "/MINLEVEL", "1", "/USECOLUMNS", "Name,DirLevel,PathLength", fRoot});
  remove_deep_tree(fRoot, kDeepLevels);
  ASSERT_EQ(r.exit_code, 0) << r.err.substr(0, 2000);
  EXPECT_EQ(strip_bom(r.err), "");
  auto lines = sorted_rows(strip_bom(r.out), 1);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kDeepLevels) + 1);
  std::set<std::string> expected;
  for (int level = 1; level <= kDeepLevels; ++level)
    expected.insert("\"d\"," + std::to_string(level) + "," +
                    std::to_string(fRoot.size() + 2 * level + 1));
  expected.insert("\"leaf.txt\"," + std::to_string(kDeepLevels + 1) + "," +
                  std::to_string(fRoot.size() + 2 * kDeepLevels + 1 + 8));
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
}

// A chain of folders with one file per level: every row with its whole path, from both
// folder enumerators, with and without folder rows (the levels are kept as a chain of names,
// not as a path per level, and walked without recursion).
TEST_F(FaultSuiteCliTest, ChainWithAFilePerLevelListsEveryRowWithItsPath) {
  constexpr int kLevels = 3000;
  {
    int fd = ::open(fRoot.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < kLevels; ++level) {
      int file = ::openat(fd, "f", O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(file, 0) << level;
      ::close(file);
      ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << level;
      int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
      ::close(fd);
      ASSERT_GE(child, 0) << level;
      fd = child;
    }
    ::close(fd);
  }
  struct TCase {
    std::vector<std::string> fSwitches;
    bool fFolderRows;
  };
  const std::vector<TCase> cases = {
      {{}, false},
      {{"/A", "*", "/MINLEVEL", "1"}, true},
      {{"/UseLegacyEnumerator"}, false},
      {{"/UseLegacyEnumerator", "/A", "*", "/MINLEVEL", "1"}, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"/NOTITLE", "/USECOLUMNS", "FullPath"};
    args.insert(args.end(), c.fSwitches.begin(), c.fSwitches.end());
    args.push_back(fRoot);
    auto r = list(args);
    ASSERT_EQ(r.exit_code, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(strip_bom(r.err), "");
    auto lines = sorted_rows(strip_bom(r.out), 1);
    std::set<std::string> expected;
    std::string folder = fRoot + "/";
    for (int level = 0; level < kLevels; ++level) {
      expected.insert("\"" + folder + "f\"");
      folder += "d/";
      if (c.fFolderRows) expected.insert("\"" + folder + "\"");
    }
    EXPECT_EQ(lines.size(), expected.size()) << c.fSwitches.size();
    EXPECT_TRUE(std::set<std::string>(lines.begin(), lines.end()) == expected)
        << c.fSwitches.size();
  }
  remove_deep_tree(fRoot, kLevels);
}

// Twenty nested folders with names of 255 bytes (paths far beyond 4,096 bytes), a file on
// every level: its hashes, file reference number and owner equal what the same content and
// the same file give through short names (a copy beside the tree, stat relative to its folder).
TEST_F(FaultSuiteCliTest, LongPathsKeepEveryColumn) {
  constexpr int kLevels = 20;
  std::vector<std::string> names;
  std::set<std::string> expected;
  std::size_t path_length = fRoot.size() + 1;
  int fd = ::open(fRoot.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < kLevels; ++level) {
    const std::string content = "level " + std::to_string(level);
    int file = ::openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0) << level;
    ASSERT_EQ(::write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(file);
    struct stat st {};
    ASSERT_EQ(::fstatat(fd, "f.txt", &st, AT_SYMLINK_NOFOLLOW), 0);
    const std::string copy = fTmp.write("short/" + std::to_string(level), content);
    auto digests = run_shell("md5sum <" + sh_quote(copy) + " | cut -d' ' -f1 | tr -d '\\n'; echo -n ,;"
                             "sha256sum <" + sh_quote(copy) + " | cut -d' ' -f1 | tr -d '\\n'; echo -n ,;"
                             "id -un " + std::to_string(st.st_uid) + " | tr -d '\\n'");
    ASSERT_EQ(digests.exit_code, 0) << digests.err;
    const auto comma = digests.out.find(',');
    const auto comma2 = digests.out.find(',', comma + 1);
    expected.insert(std::to_string(path_length + 5) + ",\"" + digests.out.substr(0, comma) +
                    "\",\"" + digests.out.substr(comma + 1, comma2 - comma - 1) + "\"," +
                    std::to_string(st.st_ino) + ",\"" + digests.out.substr(comma2 + 1) + "\"");
    names.push_back(std::string(255, static_cast<char>('a' + level)));
    ASSERT_EQ(::mkdirat(fd, names.back().c_str(), 0755), 0) << level;
    int child = ::openat(fd, names.back().c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(child, 0) << level;
    fd = child;
    path_length += 256;
  }
  ::close(fd);
  auto r = list({"/NOTITLE", "/USECOLUMNS", "PathLength,MD5,SHA256,FRN,Owner", fRoot});
  EXPECT_EQ(r.exit_code, 0) << r.err.substr(0, 2000);
  EXPECT_EQ(strip_bom(r.err), "");
  auto lines = sorted_rows(strip_bom(r.out), 1);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
  // The temp folder's own removal stops at the path length limit: empty the chain first.
  std::vector<int> fds{::open(fRoot.c_str(), O_RDONLY | O_DIRECTORY)};
  for (int level = 0; level < kLevels && fds.back() >= 0; ++level)
    fds.push_back(::openat(fds.back(), names[level].c_str(), O_RDONLY | O_DIRECTORY));
  for (std::size_t k = fds.size(); k-- > 0;) {
    if (fds[k] < 0) continue;
    ::unlinkat(fds[k], "f.txt", 0);
    if (k + 1 < fds.size()) ::unlinkat(fds[k], names[k].c_str(), AT_REMOVEDIR);
    ::close(fds[k]);
  }
}

// A low open-file limit: the walk, its read-ahead, the hashed files and the digest library
// share what the process may open, so every digest is there as without the limit.
TEST_F(FaultSuiteCliTest, LowOpenFileLimitStillHashesEveryFile) {
  for (int folder = 0; folder < 100; ++folder)
    for (int file = 0; file < 20; ++file)
      fTmp.write("root/d" + std::to_string(folder / 10) + "/e" + std::to_string(folder) + "/f" +
                     std::to_string(file),
                 std::to_string(folder * 100 + file));
  const std::vector<std::string> args = {"/NOTITLE", "/USECOLUMNS", "FullPath,MD5,SHA256", fRoot};
  auto unlimited = list(args);
  ASSERT_EQ(unlimited.exit_code, 0) << unlimited.err.substr(0, 2000);
  const std::string expected = rows(unlimited);
  ASSERT_EQ(expected.find("\"\""), std::string::npos);
  for (int limit : {8, 16, 24, 40, 64}) {
    auto r = list(args, "prlimit --nofile=" + std::to_string(limit));
    EXPECT_EQ(r.exit_code, 0) << limit << ": " << r.err.substr(0, 2000);
    EXPECT_EQ(strip_bom(r.err), "") << limit;
    EXPECT_EQ(rows(r), expected) << limit;
  }
}

// The legacy enumerator keeps a folder stream per level; below the open-file limit's share
// a level is read whole and its stream closed, so a chain deeper than the limit is listed
// completely, with every digest.
TEST_F(FaultSuiteCliTest, LegacyEnumeratorWalksDeeperThanTheOpenFileLimit) {
  std::string folder = "root";
  for (int level = 0; level < 300; ++level) {
    fTmp.write(folder + "/f", std::to_string(level));
    folder += "/d";
  }
  const std::vector<std::string> args = {"/NOTITLE", "/UseLegacyEnumerator", "/USECOLUMNS",
                                         "FullPath,MD5", fRoot};
  auto unlimited = list(args);
  ASSERT_EQ(unlimited.exit_code, 0) << unlimited.err.substr(0, 2000);
  const std::string expected = rows(unlimited);
  ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 300);
  for (int limit : {12, 32}) {
    auto r = list(args, "prlimit --nofile=" + std::to_string(limit));
    EXPECT_EQ(r.exit_code, 0) << limit << ": " << r.err.substr(0, 2000);
    EXPECT_EQ(strip_bom(r.err), "") << limit;
    EXPECT_EQ(rows(r), expected) << limit;
  }
}

// A limit too low for the listing: what cannot be opened is reported with its path, its
// cells stay empty, and the run does not end as a success.
TEST_F(FaultSuiteCliTest, OpenFileLimitTooLowIsReportedNeverSilent) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer runtime opens a pipe to check memory, which this limit leaves "
                  "it no descriptor for (it then reports an object as invalid)";
#endif
  for (int folder = 0; folder < 5; ++folder)
    for (int file = 0; file < 5; ++file)
      fTmp.write("root/d" + std::to_string(folder) + "/f" + std::to_string(file), "x");
  auto r = list({"/NOTITLE", "/USECOLUMNS", "FullPath,MD5,SHA256", fRoot}, "prlimit --nofile=5");
  EXPECT_NE(r.exit_code, 0);
  const auto errors = messages(r.err);
  ASSERT_FALSE(errors.empty());
  for (const auto& line : sorted_rows(strip_bom(r.out), 1)) {
    if (line.find(",\"\",") == std::string::npos) continue;
    // An empty digest: its file is named in a message.
    const std::string path = line.substr(1, line.find('"', 1) - 1);
    EXPECT_NE(strip_bom(r.err).find(path + " at path"), std::string::npos) << line;
  }
  for (const auto& message : errors)
    EXPECT_NE(message.find("Caught Error EOSError: The system cannot open the file: "),
              std::string::npos)
        << message;
}

TEST_F(FaultSuiteCliTest, LinkLoopsAreListedAsLinksAndNeverEntered) {
  fTmp.write("root/loop/file.txt", "f");
  ASSERT_EQ(::symlink(".", (fRoot + "/loop/self").c_str()), 0);
  ASSERT_EQ(::symlink("../loop", (fRoot + "/loop/up").c_str()), 0);
  ASSERT_EQ(::symlink("b", (fRoot + "/loop/a").c_str()), 0);
  ASSERT_EQ(::symlink("a", (fRoot + "/loop/b").c_str()), 0);
  auto r =
      list({"/NOTITLE", "/A", "*", "/MINLEVEL", "1", "/USECOLUMNS", "FullPath,Attributes", fRoot});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  EXPECT_EQ(rows(r),
            "\"<ROOT>/loop/\",\"D\"\n"
            "\"<ROOT>/loop/a\",\"L\"\n"
            "\"<ROOT>/loop/b\",\"L\"\n"
            "\"<ROOT>/loop/file.txt\",\"A\"\n"
            "\"<ROOT>/loop/self/\",\"DL\"\n"
            "\"<ROOT>/loop/up/\",\"DL\"\n");
}

TEST_F(FaultSuiteCliTest, GarbageShellLinkHasNoTarget) {
  std::string garbage("L\0\0\0\x01\x14\x02\0", 8);
  garbage += std::string(200, '\xff');
  fTmp.write("root/garbage.lnk", garbage);
  fTmp.write("root/short.lnk", "L");
  auto r = list({"/NOTITLE", "/USECOLUMNS", "Name,LinkTarget", fRoot});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  EXPECT_EQ(rows(r), "\"garbage.lnk\",\"\"\n\"short.lnk\",\"\"\n");
}

// A well-formed archive of two stored entries holding "hello".
std::string small_zip() {
  auto u16 = [](unsigned v) { return std::string{char(v & 0xff), char(v >> 8)}; };
  auto u32 = [&](unsigned v) { return u16(v & 0xffff) + u16(v >> 16); };
  const std::string data = "hello";
  const unsigned crc = 0x3610a686;  // CRC-32 of "hello"
  std::string archive, directory;
  for (const std::string name : {"a.txt", "docs/b.txt"}) {
    const unsigned offset = static_cast<unsigned>(archive.size());
    archive += u32(0x04034b50) + u16(20) + u16(0) + u16(0) + u16(0) + u16(0x21) + u32(crc) +
               u32(5) + u32(5) + u16(name.size()) + u16(0) + name + data;
    directory += u32(0x02014b50) + u16(20) + u16(20) + u16(0) + u16(0) + u16(0) + u16(0x21) +
                 u32(crc) + u32(5) + u32(5) + u16(name.size()) + u16(0) + u16(0) + u16(0) + u16(0) +
                 u32(0) + u32(offset) + name;
  }
  return archive + directory + u32(0x06054b50) + u16(0) + u16(0) + u16(2) + u16(2) +
         u32(directory.size()) + u32(archive.size()) + u16(0);
}

TEST_F(FaultSuiteCliTest, DamagedArchivesAreErrorsNotCrashes) {
  const std::string good = fTmp.write("root/good.zip", small_zip());
  auto probe = list({"/NOTITLE", "/USECOLUMNS", "Name", good});
  if (probe.err.find("This path type is not supported") != std::string::npos)
    GTEST_SKIP() << "ZIP enumerator not registered";
  ASSERT_EQ(probe.exit_code, 0) << probe.err;
  EXPECT_EQ(rows(probe), "\"a.txt\"\n\"b.txt\"\n");

  std::string bad_data = small_zip();
  bad_data.replace(30 + 5, 5, "\xff\xff\xff\xff\xff");  // content no longer fits its CRC
  std::string bad_directory = small_zip();
  const std::size_t central = bad_directory.find("PK\x01\x02");
  bad_directory.replace(central + 20, 8, std::string(8, '\xff'));  // absurd sizes
  const std::string cases[] = {
      small_zip().substr(0, 40),  // truncated
      bad_data, bad_directory,
      std::string("PK\x05\x06", 4) + std::string(18, '\xff'),  // end record only
  };
  int index = 0;
  for (const auto& content : cases) {
    const std::string path = fTmp.write("root/bad" + std::to_string(index++) + ".zip", content);
    auto r = list({"/NOTITLE", "/USECOLUMNS", "Name,Size,MD5", path});
    // Ends on its own (no signal, no time-out) with the exit code of a reported error.
    EXPECT_GE(r.exit_code, 0) << path;
    EXPECT_NE(r.exit_code, 124) << path;
    EXPECT_LT(r.exit_code, 128) << path << "\n" << r.err;
    EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
    for (const auto& message : messages(r.err)) EXPECT_EQ(message.substr(0, 8), "ERRR [] ");
  }
}

TEST_F(FaultSuiteCliTest, DateFormatNamingItselfEndsPromptly) {
  fTmp.write("root/a.txt", "a");
  // "c" stands for the short date format itself; it is expanded once, not once per level.
  auto r = list({"/SHORTDATEFORMAT", std::string(200, 'c'), "/NOTITLE", fRoot});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  auto lines = crlf_lines(strip_bom(r.out));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_LT(lines[1].size(), 1000000u);  // three cells of at most 200 x 200 blanks
}

TEST_F(FaultSuiteCliTest, PasswordNeverReachesTheDebugLog) {
  fTmp.write("root/a.txt", "a");
  const std::string password = "s3cr3tpw";
  auto r = list({"/USERNAME", "u", "/PASSWORD", password, "/DEBUG", fRoot, fTmp / "missing"});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  const std::string log = linux_paths(read_file(fTmp / "Travanel_debug.log"));
  // Other text is never searched for the secret: the path shows as typed.
  EXPECT_NE(log.find("The system cannot find the path specified: " + fTmp.path() + "/missing"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(password), std::string::npos) << log;
  EXPECT_EQ(r.err.find(password), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find(password), std::string::npos);
}

TEST_F(FaultSuiteCliTest, PasswordNeverReachesTheGenericDebugLog) {
  fTmp.write("root/a.txt", "a");
  const std::string password = "s3cr3tpw";
  // The generic debug log goes below the home folder: the temp folder stands in for it.
  auto r =
      list({"/DEBUGLOG", "/USERNAME", "u", "/PASSWORD", password, "/DEBUG", fRoot, fTmp / "missing"},
           "HOME=" + sh_quote(fTmp.path()));
  EXPECT_EQ(r.exit_code, 3) << r.err;
  // Under Wine the desktop is the Wine user's, in the prefix.
  std::vector<std::string> folders = {fTmp.path()};
  if (under_wine()) folders.push_back(wine_desktop() + "/Travanel Debug Logs");
  std::size_t files = 0;
  for (const auto& folder : folders) {
    for (const auto& entry : snapshot(folder)) {
      if (entry.find('=') == std::string::npos) continue;
      ++files;
      EXPECT_EQ(entry.find(password), std::string::npos) << entry;
    }
  }
  EXPECT_GE(files, 3u);  // a.txt and the two logs
  EXPECT_EQ(r.err.find(password), std::string::npos) << r.err;
}

TEST_F(FaultSuiteCliTest, PathArgumentsWriteNothing) {
  fTmp.write("root/a.txt", "a");
  fTmp.write("root/sub/Travanel_debug.log", "keep");
  const auto before = snapshot(fTmp.path());
  // Missing folders and files, a log file's name and a file that is no archive.
  const std::string targets[] = {fTmp / "new/folder/", fTmp / "out.csv", fRoot + "/sub/../x.db",
                                 fRoot + "/sub/Travanel_debug.log", fRoot + "/a.txt"};
  for (const auto& target : targets) {
    auto r = list({"/NOTITLE", target});
    EXPECT_NE(r.exit_code, 0) << target;
    EXPECT_EQ(snapshot(fTmp.path()), before) << target;
  }
  auto debug = list({"/NOTITLE", "/DEBUG", fRoot + "/sub"});
  EXPECT_EQ(debug.exit_code, 0) << debug.err;
  auto after = snapshot(fTmp.path());
  // The one file it may add is the log in the current folder (made at its first message).
  EXPECT_LE(std::erase_if(after,
                          [&](const std::string& pEntry) {
                            return pEntry.starts_with(fTmp / "Travanel_debug.log=");
                          }),
            1u)
      << join(std::vector<std::string>(after.begin(), after.end()));
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace travanel_test
