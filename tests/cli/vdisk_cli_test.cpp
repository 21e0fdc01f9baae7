// Golden tests of disk-image roots: images built here from fixture trees (xorriso), listed by
// the real executable, read in user space without mounting anything.
#include <gtest/gtest.h>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

class VDiskCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fRoot = real_path(fTmp.mkdir("root"));
    fTmp.write("src/Docs/a.txt", "hello\n");
    fTmp.write("src/Docs/Sub/.hidden", "deep\n");
    fTmp.write("src/top.txt", "top!");
    for (const char* path : {"src/Docs/a.txt", "src/Docs/Sub/.hidden", "src/top.txt",
                             "src/Docs/Sub", "src/Docs", "src"})
      set_times(fTmp / path, utc(2024, 3, 1, 12, 0, 1), utc(2024, 3, 2));
  }

  // An ISO with Rock Ridge and Joliet names made from src/.
  std::string make_iso(const std::string& pName) {
    std::string iso = fRoot + "/" + pName;
    auto r = run_shell("xorriso -as mkisofs -quiet -R -J -V TEST -o " + sh_quote(iso) + " " +
                       sh_quote(fTmp / "src"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return iso;
  }

  std::string rows(const RunResult& pResult) {
    return join(sorted_rows(replace_all(strip_bom(pResult.out), fRoot, "<ROOT>"), 1));
  }

  static std::string checksum(const std::string& pPath) {
    return run_shell("sha256sum < " + sh_quote(pPath)).out;
  }

  TempDir fTmp;
  std::string fRoot;
};

TEST_F(VDiskCliTest, IsoListedAsOneVolumeWithItsFolders) {
  std::string iso = make_iso("t.iso");
  std::string before = checksum(iso);
  auto r = run_travanel({"/NOTITLE", "/USECOLUMNS",
                         "FullPath,Size,Allocated,Attributes,LastChange,DirLevel", "/A", "*", iso});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  EXPECT_EQ(rows(r),
            "\"<ROOT>/t.iso\",15,6144,\"\",2024-03-01 12:00:01,0\n"
            "\"<ROOT>/t.iso/Iso9660/\",15,6144,\"D\",2024-03-01 12:00:01,1\n"
            "\"<ROOT>/t.iso/Iso9660/Docs/\",11,4096,\"RD\",2024-03-01 12:00:01,2\n"
            "\"<ROOT>/t.iso/Iso9660/Docs/Sub/\",5,2048,\"RD\",2024-03-01 12:00:01,3\n"
            "\"<ROOT>/t.iso/Iso9660/Docs/Sub/.hidden\",5,2048,\"RH\",2024-03-01 12:00:01,4\n"
            "\"<ROOT>/t.iso/Iso9660/Docs/a.txt\",6,2048,\"R\",2024-03-01 12:00:01,3\n"
            "\"<ROOT>/t.iso/Iso9660/top.txt\",4,2048,\"R\",2024-03-01 12:00:01,2\n");
  // Nothing is written to the image.
  EXPECT_EQ(checksum(iso), before);
}

TEST_F(VDiskCliTest, HashesOfFilesInsideEqualThoseOfTheirSources) {
  std::string iso = make_iso("T.ISO");
  auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "Name,MD5,SHA256", iso});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string out = rows(r);
  for (const char* file : {"src/Docs/a.txt", "src/top.txt"}) {
    std::string md5 = run_shell("md5sum < " + sh_quote(fTmp / file) + " | cut -c1-32").out;
    std::string sha = run_shell("sha256sum < " + sh_quote(fTmp / file) + " | cut -c1-64").out;
    md5.pop_back();
    sha.pop_back();
    EXPECT_NE(out.find("\"" + md5 + "\",\"" + sha + "\""), std::string::npos) << file << out;
  }
}

TEST_F(VDiskCliTest, DamagedImagesAreReportedWithoutACrash) {
  std::string iso = make_iso("t.iso");
  std::string truncated = fRoot + "/cut.iso";
  ASSERT_EQ(run_shell("head -c 20000 " + sh_quote(iso) + " > " + sh_quote(truncated)).exit_code, 0);
  std::string junk = fTmp.write("root/junk.vhdx", "no image at all");
  for (const auto& image : {truncated, junk}) {
    std::string before = checksum(image);
    auto r = run_travanel({"/NOTITLE", image});
    EXPECT_NE(r.exit_code, 0) << image;
    EXPECT_LT(r.exit_code, 128) << image;  // no signal
    EXPECT_NE(r.err.find("Unable to open virtual disk. "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(image), std::string::npos) << r.err;
    EXPECT_EQ(crlf_lines(strip_bom(r.out)).size(), 1u) << r.out;  // the header only
    EXPECT_EQ(checksum(image), before);
  }
}

TEST_F(VDiskCliTest, OnlyClaimedFilesAreRoots) {
  // An image file is a root; any other file keeps the "not a folder" exit code; a folder
  // named like an image is a folder.
  std::string other = fTmp.write("root/image.img", "x");
  fTmp.write("root/dir.iso/inside.txt", "x");
  auto r = run_travanel({"/NOTITLE", other});
  EXPECT_EQ(r.exit_code, 267 & 0xFF) << r.err;  // a POSIX parent sees the low eight bits
  r = run_travanel({"/NOTITLE", "/USECOLUMNS", "Name", fRoot + "/dir.iso"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(rows(r), "\"inside.txt\"\n");
}

}  // namespace
}  // namespace travanel_test
