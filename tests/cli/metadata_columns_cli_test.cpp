// Golden tests of the supplier columns: hashes against md5sum/sha256sum, special files that
// must not block, owners, file reference numbers and link targets.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

// Rows of a listing as name -> remaining cells (text after the first separator).
std::map<std::string, std::string> rows_by_name(const RunResult& pResult) {
  // Collects data rows keyed by the text between the opening quote and the first `",`; on a
  // duplicate name the later row wins, and rows for files in subfolders appear under their base
  // name.
  std::map<std::string, std::string> rows;
  auto lines = crlf_lines(strip_bom(pResult.out));
  // Starts at index 3, so the first three lines of the output are never read as rows.
  for (std::size_t i = 3; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::size_t comma = line.find("\",");
    // Lines that are empty, do not open with a quote or have no `",` are skipped, so a name
    // containing `",` would be cut short.
    if (line.empty() || line[0] != '"' || comma == std::string::npos) continue;
    rows[line.substr(1, comma - 1)] = line.substr(comma + 2);
  }
  return rows;
}

// Returns the whole text when it has no blank, because find gives npos and substr then takes
// everything.
std::string first_word(const std::string& pText) { return pText.substr(0, pText.find(' ')); }

class MetadataColumnsCliTest : public ::testing::Test {
 protected:
  // The resolved path is used so that the paths built by the tests match the ones the program
  // reports.
  void SetUp() override { fRoot = real_path(fTmp.mkdir("root")); }

  // Runs the program with a time limit: a blocking read would hang the test otherwise.
  RunResult list(const std::string& pColumns) {
    // A hung run ends through timeout with a nonzero code, so the exit-code assertions fail
    // instead of waiting forever.
    return run_shell("TZ=UTC LC_ALL=C timeout 120 " + sh_quote(TRAVANEL_EXE) + " /USECOLUMNS " +
                     sh_quote(pColumns) + " " + sh_quote(fRoot));
  }

  TempDir fTmp;
  std::string fRoot;
};

TEST_F(MetadataColumnsCliTest, HashesMatchTheSystemTools) {
  fTmp.write("root/empty.bin", "");
  fTmp.write("root/small.txt", "The quick brown fox\n");
  {
    // 33 MiB and a bit, with varying content: several read blocks.
    std::ofstream big(fRoot + "/big.bin", std::ios::binary);
    // Each 1 MiB block differs from the others: byte k of block i is (k*31 + i*7) & 0xFF, so k=1,
    // i=1 gives 38.
    std::string block(1 << 20, '\0');
    for (int i = 0; i < 33; ++i) {
      for (std::size_t k = 0; k < block.size(); ++k)
        block[k] = static_cast<char>((k * 31 + i * 7) & 0xFF);
      big << block;
    }
    big << "tail";
  }
  auto r = list("Name,MD5,SHA256");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = rows_by_name(r);
  for (const char* name : {"empty.bin", "small.txt", "big.bin"}) {
    std::string file = fRoot + "/" + name;
    // md5sum prints the digest, then blanks and the path, so the first word is the digest.
    std::string md5 = first_word(run_shell("md5sum " + sh_quote(file)).out);
    std::string sha = first_word(run_shell("sha256sum " + sh_quote(file)).out);
    // Checks that md5sum ran, so an empty digest cannot pass the comparison.
    ASSERT_EQ(md5.size(), 32u);
    EXPECT_EQ(rows[name], "\"" + md5 + "\",\"" + sha + "\"") << name;
  }
}

TEST_F(MetadataColumnsCliTest, SpecialFilesDoNotBlockHashing) {
  fTmp.write("root/a.txt", "a");
  ASSERT_EQ(::mkfifo((fRoot + "/pipe").c_str(), 0644), 0);
  // Creating a device node usually needs privileges, so the test carries on without one.
  bool have_device = ::mknod((fRoot + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  auto r = list("Name,MD5,SHA256");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The pipe and the device must not produce any warning.
  EXPECT_EQ(strip_bom(r.err), "");
  auto rows = rows_by_name(r);
  EXPECT_EQ(rows["pipe"], "\"\",\"\"");
  if (have_device) EXPECT_EQ(rows["null"], "\"\",\"\"");
  // 34 characters are the 32 hex digits of the first cell and its two quotes.
  EXPECT_EQ(rows["a.txt"].substr(0, 34), "\"0cc175b9c0f1b6a831c399e269772661\"");
}

TEST_F(MetadataColumnsCliTest, OwnersByName) {
  fTmp.write("root/mine.txt", "1");
  fTmp.write("root/theirs.txt", "2");
  // The files are written before the skip, so root is needed only for lchown.
  if (::getuid() != 0) GTEST_SKIP() << "changing owners needs root";
  ASSERT_EQ(::lchown((fRoot + "/theirs.txt").c_str(), 65534, 65534), 0);
  passwd* pw = ::getpwuid(65534);
  // Falls back to the numeric id when the system has no account for it.
  std::string other = pw ? pw->pw_name : "65534";
  auto r = run_shell("TZ=UTC LC_ALL=C timeout 120 " + sh_quote(TRAVANEL_EXE) +
                     " /USECOLUMNS Name /OWNERS " + sh_quote(fRoot));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = rows_by_name(r);
  EXPECT_EQ(rows["mine.txt"], "\"root\"");
  EXPECT_EQ(rows["theirs.txt"], "\"" + other + "\"");
}

TEST_F(MetadataColumnsCliTest, FileReferenceNumberIsTheInode) {
  fTmp.write("root/a.txt", "a");
  fTmp.write("root/sub/b.txt", "b");
  auto r = list("Name,FRN");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = rows_by_name(r);
  for (const char* name : {"a.txt", "sub/b.txt"}) {
    std::string inode = run_shell("stat -c %i " + sh_quote(fRoot + "/" + name)).out;
    while (!inode.empty() && inode.back() == '\n') inode.pop_back();
    // For "a.txt", rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    std::string base = std::string(name).substr(std::string(name).rfind('/') + 1);
    EXPECT_EQ(rows[base], inode) << name;
  }
}

TEST_F(MetadataColumnsCliTest, LinkTargetAsStored) {
  fTmp.write("root/docs/a.pdf", "%PDF");
  // The relative target is expected exactly as written and not resolved, and a dangling link is
  // still listed.
  ASSERT_EQ(::symlink("docs/a.pdf", (fRoot + "/rel").c_str()), 0);
  ASSERT_EQ(::symlink("/nowhere/x", (fRoot + "/dangling").c_str()), 0);
  auto r = list("Name,LinkTarget");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = rows_by_name(r);
  EXPECT_EQ(rows["rel"], "\"docs/a.pdf\"");
  EXPECT_EQ(rows["dangling"], "\"/nowhere/x\"");
  EXPECT_EQ(rows["a.pdf"], "\"\"");
}

TEST_F(MetadataColumnsCliTest, TypeNamesFromTheMimeDatabase) {
  fTmp.write("root/a.pdf", "%PDF");
  fTmp.write("root/b.zzqq", "?");
  auto r = run_shell("LANG=C TZ=UTC LC_ALL=C timeout 120 " + sh_quote(TRAVANEL_EXE) +
                     " /USECOLUMNS Name,Type " + sh_quote(fRoot));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = rows_by_name(r);
  EXPECT_EQ(rows["a.pdf"], "\"PDF document\"");
  // An extension the MIME database does not know yields its upper-case form followed by " File".
  EXPECT_EQ(rows["b.zzqq"], "\"ZZQQ File\"");
}

}  // namespace
}  // namespace travanel_test
