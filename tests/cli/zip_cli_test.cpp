// Golden tests of ZIP roots: archives built here with the zip command or written header by
// header (odd archives from the wild), listed by the real executable.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRAVANEL_TEST_ASAN 1
#endif
#endif
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

class ZipCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fRoot = real_path(fTmp.mkdir("root"));
    fTmp.write("src/a/b/c.txt", "hello");
    fTmp.write("src/top.txt", "top!");
    set_times(fTmp / "src/a/b/c.txt", utc(2024, 3, 1, 12, 0, 1), utc(2024, 3, 2));
    set_times(fTmp / "src/top.txt", utc(2024, 3, 5, 23, 59, 58), utc(2024, 3, 6));
    fZip = fRoot + "/t.zip";
    // Stored (-0), no folder entries (-D): sizes are exact, folders come from the names.
    auto r = run_shell("cd " + sh_quote(fTmp / "src") + " && TZ=UTC zip -q -0 -D " +
                       sh_quote(fZip) + " a/b/c.txt top.txt");
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  std::string rows(const RunResult& pResult) {
    return join(sorted_rows(replace_all(strip_bom(pResult.out), fRoot, "<ROOT>"), 1));
  }

  TempDir fTmp;
  std::string fRoot;
  std::string fZip;
};

TEST_F(ZipCliTest, ArchiveListedLikeAFolderTree) {
  auto r = run_travanel({"/NOTITLE", fZip});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  // Exact times from the extended timestamp; no access or creation dates in an archive.
  EXPECT_EQ(rows(r),
            "\"c.txt\",5,2024-03-01 12:00:01,,,\".txt\",\"<ROOT>/t.zip/a/b/\"\n"
            "\"top.txt\",4,2024-03-05 23:59:58,,,\".txt\",\"<ROOT>/t.zip\"\n");
}

TEST_F(ZipCliTest, EntryHashesEqualThoseOfTheFiles) {
  // With folder rows too: the hash is asked through the wrapping enumerators.
  for (bool folder_rows : {false, true}) {
    std::vector<std::string> args = {"/NOTITLE", "/USECOLUMNS", "Name,MD5,SHA256"};
    if (folder_rows) args.insert(args.end(), {"/A", "*"});
    args.push_back(fZip);
    auto r = run_travanel(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string out = rows(r);
    EXPECT_NE(
        out.find("\"c.txt\",\"5d41402abc4b2a76b9719d911017c592\",\"2cf24dba5fb0a30e26e83b2ac5b9e29e"
                 "1b161e5c1fa7425e73043362938b9824\""),
        std::string::npos)
        << folder_rows << out;
  }
}

TEST_F(ZipCliTest, FolderInsideTheArchive) {
  for (const std::string& inner : {"/a", "/A/", "/a/B"}) {
    auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "FullPath,Size,Allocated", fZip + inner});
    EXPECT_EQ(r.exit_code, 0) << inner << r.err;
    EXPECT_EQ(rows(r), "\"<ROOT>/t.zip/a/b/c.txt\",5,5\n") << inner;
  }
}

TEST_F(ZipCliTest, BadArchivesAndMissingFoldersAreReported) {
  std::string not_zip = fTmp.write("root/data.zip", "no archive");
  // A name length that runs past the end of the central directory.
  std::string damaged = fRoot + "/damaged.zip";
  ASSERT_EQ(run_shell("python3 -c \"import sys; d = bytearray(open(sys.argv[1], 'rb').read()); "
                      "i = d.find(b'PK\\x01\\x02'); d[i + 28:i + 30] = b'\\x60\\xea'; "
                      "open(sys.argv[2], 'wb').write(d)\" " +
                      sh_quote(fZip) + " " + sh_quote(damaged))
                .exit_code,
            0);
  struct {
    std::string path;
    std::string message;
    int exit_code;
  } cases[] = {
      {fZip + "/nothere", "The system cannot find the path specified: " + fZip + "/nothere/", 3},
      {not_zip, "The data is invalid: " + not_zip, 13},
      {damaged, "The ZIP archive is damaged. The data is invalid: " + damaged, 13},
  };
  for (const auto& c : cases) {
    auto r = run_travanel({"/NOTITLE", c.path});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.path;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(crlf_lines(strip_bom(r.out)).size(), 1u) << r.out;  // the header only
  }
}

TEST_F(ZipCliTest, FolderNamedLikeAnArchiveIsAFolder) {
  fTmp.write("root/dir.zip/inside.txt", "x");
  auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "Name", fRoot + "/dir.zip"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(rows(r), "\"inside.txt\"\n");
}

// Archives from the wild, written header by header (tests/fixtures/zip/make_zip.py).
class ZipWildCliTest : public ::testing::Test {
 protected:
  void SetUp() override { fRoot = real_path(fTmp.mkdir("root")); }

  std::string shape(const std::string& pShape, unsigned long long pCount = 0) {
    std::string archive = fRoot + "/" + pShape + ".zip";
    EXPECT_EQ(write_zip_shape(archive, pShape, pCount), 0) << pShape;
    return archive;
  }
  std::string rows(const RunResult& pResult) {
    return join(sorted_rows(replace_all(strip_bom(pResult.out), fRoot, "<ROOT>"), 1));
  }
  std::vector<std::string> errors(const RunResult& pResult) {
    auto lines = messages(replace_all(pResult.err, fRoot, "<ROOT>"));
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  TempDir fTmp;
  std::string fRoot;
};

TEST_F(ZipWildCliTest, EveryStoredNameIsListed) {
  std::string zip = shape("names");
  auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "FullPath,Size,MD5", "/A", "*", zip});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  EXPECT_EQ(rows(r),
            "\"<ROOT>/names.zip\",16,\"\"\n"
            "\"<ROOT>/names.zip/(no name)\",8,\"f0139e4b06c2497b18ccb052b4db6771\"\n"
            "\"<ROOT>/names.zip/(no name)/\",0,\"\"\n"
            "\"<ROOT>/names.zip/a/\",2,\"\"\n"
            "\"<ROOT>/names.zip/a/../\",2,\"\"\n"
            "\"<ROOT>/names.zip/a/../up.txt\",2,\"46c48bec0d282018b9d167eef7711b2c\"\n"
            "\"<ROOT>/names.zip/abs/\",1,\"\"\n"
            "\"<ROOT>/names.zip/abs/y.txt\",1,\"415290769594460e2e485922904f345d\"\n"
            "\"<ROOT>/names.zip/ok.txt\",2,\"444bcb3a3fcf8389296c49467f27e1d6\"\n"
            "\"<ROOT>/names.zip/top.txt\",3,\"b28354b543375bfa94dabaeda722927f\"\n");
}

TEST_F(ZipWildCliTest, CaseTwinsAreListedOnceWithTheirOwnDigests) {
  std::string zip = shape("case_twins");
  auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "FullPath,Size,MD5", "/A", "*", zip});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(rows(r),
            "\"<ROOT>/case_twins.zip\",24,\"\"\n"
            "\"<ROOT>/case_twins.zip/Dir/\",1,\"\"\n"
            "\"<ROOT>/case_twins.zip/Dir/x.txt\",1,\"9dd4e461268c8034f5c8564e155c67a6\"\n"
            "\"<ROOT>/case_twins.zip/RuntimeConfig.class\",5,\"0122b4c2c01ee1c698ecc309d2b8eb5a\"\n"
            "\"<ROOT>/case_twins.zip/Runtimeconfig.class\",5,\"81e073b428b50247daba38531dcf412a\"\n"
            "\"<ROOT>/case_twins.zip/d/\",12,\"\"\n"
            "\"<ROOT>/case_twins.zip/d/DUP.txt\",7,\"3311a07377a06fb6da7a7fe4dec24d05\"\n"
            "\"<ROOT>/case_twins.zip/d/dup.txt\",5,\"eb5c1399a871211c7e7ed732d15e3a8b\"\n"
            "\"<ROOT>/case_twins.zip/dir/\",1,\"\"\n"
            "\"<ROOT>/case_twins.zip/dir/y.txt\",1,\"415290769594460e2e485922904f345d\"\n");
}

TEST_F(ZipWildCliTest, OneBadEntryHidesNothingElse) {
  std::string zip = shape("bad_entries");
  // Both digests asked: still one error line per bad entry.
  auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "Name,Size,MD5,SHA256", zip});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string out = rows(r);
  EXPECT_NE(out.find("\"good1.txt\",8,\"ea0f13e623089e34175b76aaf7191251\""), std::string::npos)
      << out;
  EXPECT_NE(out.find("\"good2.txt\",8,\"f53089dd10decf399cd086dbd234e25b\""), std::string::npos)
      << out;
  EXPECT_NE(out.find("\"caf\xCE\x98.txt\",5,\"f4b418eba9c0b3d4901880b743cbbaff\""),
            std::string::npos)
      << out;
  for (const char* bad : {"method99.bin", "badcrc.txt", "longer.txt", "shorter.txt"})
    EXPECT_NE(out.find(std::string("\"") + bad + "\","), std::string::npos) << bad;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 7) << out;
  std::vector<std::string> expected = {
      "ERRR [] The data is invalid: <ROOT>/bad_entries.zip/badcrc.txt",
      "ERRR [] The data is invalid: <ROOT>/bad_entries.zip/longer.txt",
      "ERRR [] The data is invalid: <ROOT>/bad_entries.zip/shorter.txt",
      "ERRR [] The specified compression format is unsupported: "
      "<ROOT>/bad_entries.zip/method99.bin",
  };
  EXPECT_EQ(errors(r), expected);
}

TEST_F(ZipWildCliTest, EntryLyingAboutItsSizeIsNeverInflatedIntoMemory) {
  // Declares 5 bytes, inflates to 256 MiB: under a 128 MiB address-space limit the run only
  // succeeds when the content is never held whole.
  std::string zip = shape("lying", 256ull << 20);
  std::string environment = "TZ=UTC LC_ALL=C";
#if !defined(__SANITIZE_ADDRESS__) && !defined(TRAVANEL_TEST_ASAN)
  // AddressSanitizer maps terabytes of shadow memory, so only a plain build can run limited.
  environment += " prlimit --as=" + std::to_string(128ull << 20);
#endif
  auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "Name,Size,MD5", zip}, environment);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(rows(r),
            "\"after.txt\",5,\"632a2406bbcbcd553eec45ac14b40a0a\"\n"
            "\"bomb.bin\",5,\"\"\n");
  EXPECT_EQ(errors(r),
            std::vector<std::string>{"ERRR [] The data is invalid: <ROOT>/lying.zip/bomb.bin"});
}

TEST_F(ZipWildCliTest, BigEntryIsHashedWithoutATemporaryFile) {
  // Above the old 100 MiB threshold for extraction into a file; no temporary folder at all.
  const unsigned long long size = 120ull << 20;
  std::string zip = shape("big", size);
  auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "Name,Size,MD5", zip},
                        "TZ=UTC LC_ALL=C TMPDIR=" + fRoot + "/no-such-folder");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  // The digest of 120 MiB of zero bytes.
  EXPECT_EQ(rows(r), "\"big.bin\"," + std::to_string(size) +
                         ",\"da5ec8fa14cec9cd479b5eadbac519d6\"\n"
                         "\"small.txt\",5,\"eb5c1399a871211c7e7ed732d15e3a8b\"\n");
}

TEST_F(ZipWildCliTest, AttributesSizesAndDatesFromTheWild) {
  struct {
    std::string shape;
    std::string columns;
    std::string rows;
    std::vector<std::string> errors;
  } cases[] = {
      // A Unix mode above MS-DOS attributes is not read; a mode without type takes it from
      // the name.
      {"modes_elsewhere",
       "FullPath,Attributes",
       "\"<ROOT>/modes_elsewhere.zip\",\"\"\n"
       "\"<ROOT>/modes_elsewhere.zip/sub/\",\"D\"\n"
       "\"<ROOT>/modes_elsewhere.zip/typeless.txt\",\"RA\"\n"
       "\"<ROOT>/modes_elsewhere.zip/typeless/\",\"D\"\n"
       "\"<ROOT>/modes_elsewhere.zip/wheel.py\",\"A\"\n",
       {}},
      // February 31 is no day; an extended timestamp of 0 leaves the DOS date.
      {"odd_dates",
       "FullPath,LastChange",
       "\"<ROOT>/odd_dates.zip\",2024-03-01 12:00:00\n"
       "\"<ROOT>/odd_dates.zip/feb31.txt\",\n"
       "\"<ROOT>/odd_dates.zip/inside/\",2024-03-01 12:00:00\n"
       "\"<ROOT>/odd_dates.zip/zero_ut.txt\",2024-03-01 12:00:00\n",
       {"ERRR [] Caught Error EOSError: The specified time is invalid: "
        "<ROOT>/odd_dates.zip/feb31.txt at path <ROOT>/odd_dates.zip"}},
      // Unix modes as on disk; MS-DOS and NTFS attributes as stored.
      {"unix_modes",
       "FullPath,Attributes",
       "\"<ROOT>/unix_modes.zip\",\"\"\n"
       "\"<ROOT>/unix_modes.zip/bin/\",\"D\"\n"
       "\"<ROOT>/unix_modes.zip/bin/tool\",\"A\"\n"
       "\"<ROOT>/unix_modes.zip/dos.txt\",\"RA\"\n"
       "\"<ROOT>/unix_modes.zip/link\",\"L\"\n"
       "\"<ROOT>/unix_modes.zip/ntfs.txt\",\"HA\"\n"
       "\"<ROOT>/unix_modes.zip/plain.txt\",\"A\"\n"
       "\"<ROOT>/unix_modes.zip/readonly.txt\",\"RA\"\n",
       {}},
      // Sizes beyond the signed range clamped; the folder total saturates.
      {"huge_sizes",
       "FullPath,Size",
       "\"<ROOT>/huge_sizes.zip\",9223372036854775807\n"
       "\"<ROOT>/huge_sizes.zip/max63.bin\",9223372036854775807\n"
       "\"<ROOT>/huge_sizes.zip/max64.bin\",9223372036854775807\n"
       "\"<ROOT>/huge_sizes.zip/small.txt\",4\n",
       {}},
      // Impossible DOS dates: an error per entry and an empty date; every entry listed.
      {"bad_dates",
       "FullPath,LastChange",
       "\"<ROOT>/bad_dates.zip\",2024-03-01 12:00:00\n"
       "\"<ROOT>/bad_dates.zip/fine.txt\",2024-03-01 12:00:00\n"
       "\"<ROOT>/bad_dates.zip/hour25.txt\",\n"
       "\"<ROOT>/bad_dates.zip/month0.txt\",\n",
       {"ERRR [] Caught Error EOSError: The specified time is invalid: "
        "<ROOT>/bad_dates.zip/hour25.txt at path <ROOT>/bad_dates.zip",
        "ERRR [] Caught Error EOSError: The specified time is invalid: "
        "<ROOT>/bad_dates.zip/month0.txt at path <ROOT>/bad_dates.zip"}},
  };
  for (const auto& c : cases) {
    std::string zip = shape(c.shape);
    auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", c.columns, "/A", "*", zip});
    EXPECT_EQ(rows(r), c.rows) << c.shape;
    EXPECT_EQ(errors(r), c.errors) << c.shape;
  }
}

TEST_F(ZipWildCliTest, CountOfTheEndRecordDoesNotCutTheListing) {
  // 65,540 entries without ZIP64: the end record's 16-bit count says 4.
  std::string zip = shape("count_wrapped", 65540);
  auto r = run_travanel({"/NOTITLE", "/NOHEADER", "/USECOLUMNS", "Name", zip});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(crlf_lines(strip_bom(r.out)).size(), 65540u);
}

TEST_F(ZipWildCliTest, DeepNameInLittleMemoryThenTheNextRoot) {
  // One name 16,000 folders deep (a 64 KB archive) under a 200 MB address-space limit; the
  // folder after it is listed as well.
  std::string zip = shape("deep", 16000);
  fTmp.write("root/next/after.txt", "x");
  std::string environment = "TZ=UTC LC_ALL=C";
#if !defined(__SANITIZE_ADDRESS__) && !defined(TRAVANEL_TEST_ASAN)
  environment += " prlimit --as=" + std::to_string(200ull << 20);
#endif
  auto r = run_travanel(
      {"/NOTITLE", "/NOHEADER", "/USECOLUMNS", "Name,Size", "/A", "*", zip, fRoot + "/next"},
      environment);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  auto lines = crlf_lines(strip_bom(r.out));
  // The folders, x.txt and the archive; after.txt and its folder.
  EXPECT_EQ(lines.size(), 16000u + 2 + 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "\"x.txt\",4"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "\"after.txt\",1"), 1);
  EXPECT_EQ(lines.back(), "\"next\",1");
}

TEST_F(ZipWildCliTest, EveryEntryKeepsARowAndAKey) {
  std::string zip = shape("twins");
  auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "FullPath,MD5", zip});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(rows(r),
            "\"<ROOT>/twins.zip/(no name) (entry 4)\",\"f0139e4b06c2497b18ccb052b4db6771\"\n"
            "\"<ROOT>/twins.zip/(no name)\",\"4bca24304861acde5770fdbe3cc2503b\"\n"
            "\"<ROOT>/twins.zip/d/in.txt\",\"13b5bfe96f3e2fe411c9f66f4a582adf\"\n"
            "\"<ROOT>/twins.zip/x (entry 2) (entry 2).txt\",\"a9f0e61a137d86aa9db53465e0801612\"\n"
            "\"<ROOT>/twins.zip/x (entry 2).txt\",\"dd5c8bf51558ffcbe5007071908e9524\"\n"
            "\"<ROOT>/twins.zip/x.txt\",\"8b04d5e3775d298e78455efc5ca404d5\"\n");
  // The database keys are the paths: every entry keeps its row there too.
  std::string db = fRoot + "/list.db";
  auto s = run_travanel({"/SQLiteTarget", db, "/A", "*", zip});
  EXPECT_EQ(s.exit_code, 0) << s.err;
  auto count = run_shell("sqlite3 " + sh_quote(db) + " 'SELECT COUNT(*) FROM IndexData'");
  EXPECT_EQ(count.out, "9\n");  // the archive and its 8 entries
}

}  // namespace
}  // namespace travanel_test
