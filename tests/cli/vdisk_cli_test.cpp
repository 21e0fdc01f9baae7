// Golden tests of disk-image roots: images built here from fixture trees (xorriso, sfdisk,
// mkfs.fat, mke2fs, mkntfs), listed by the real executable, read in user space without
// mounting anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <unistd.h>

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

  // A raw GPT disk of 96 MiB holding src/ twice, on a FAT16 and on an ext4 partition, and a
  // third partition without a file system, or holding the NTFS volume image pNtfs. With
  // pBreakPrimaryGpt the primary GPT header is damaged (the backup is intact).
  std::string make_gpt_raw(bool pBreakPrimaryGpt = false, const std::string& pNtfs = "") {
    std::string raw = fTmp / "disk.raw";
    std::string q = sh_quote(raw);
    std::string script =
        "set -e; truncate -s 96M " + q +
        "; printf 'label: gpt\\nunit: sectors\\n"
        "start=2048, size=40960, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, "
        "uuid=11111111-2222-3333-4444-555555555555\\n"
        "start=43008, size=40960, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, "
        "uuid=66666666-7777-8888-9999-AAAAAAAAAAAA\\n"
        "start=83968, size=40960, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, "
        "uuid=BBBBBBBB-CCCC-DDDD-EEEE-FFFFFFFFFFFF\\n' | sfdisk --no-reread --no-tell-kernel -q " +
        q + "; mkfs.fat -F 16 --offset 2048 " + q +
        " 20480 >/dev/null 2>&1; mke2fs -q -t ext4 -d " + sh_quote(fTmp / "src") +
        " -E offset=" + std::to_string(43008 * 512) + " " + q + " 20M; cd " +
        sh_quote(fTmp / "src") + "; TZ=UTC mcopy -s -m -i " + q + "@@1M Docs top.txt ::/";
    if (!pNtfs.empty())
      script +=
          "; dd if=" + sh_quote(pNtfs) + " of=" + q + " bs=512 seek=83968 conv=notrunc 2>/dev/null";
    if (pBreakPrimaryGpt)
      script += "; printf 'XXXX' | dd of=" + q + " bs=1 seek=600 conv=notrunc 2>/dev/null";
    auto r = run_shell(script);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return raw;
  }

  // A raw disk converted by qemu-img: "vhdx" or "vpc" (a dynamic VHD).
  std::string convert(const std::string& pRaw, const std::string& pFormat,
                      const std::string& pName) {
    std::string image = fRoot + "/" + pName;
    std::string options = pFormat == "vpc" ? " -o subformat=dynamic,force_size=on" : "";
    auto r = run_shell("qemu-img convert -f raw -O " + pFormat + options + " " + sh_quote(pRaw) +
                       " " + sh_quote(image));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return image;
  }

  // A 20 MiB NTFS volume (4 KiB clusters) holding src/ and a 100,000-byte file big.bin whose
  // data lies outside the MFT, every time 2024-03-01 12:00:01 UTC (a stopped clock). The test
  // tool ntfs_copy_tree (on libntfs-3g) writes the tree. Empty when the tools are missing.
  std::string make_ntfs() {
#ifdef TRAVANEL_NTFS_COPY_TREE
    if (run_shell("command -v mkntfs && command -v faketime").exit_code != 0) return "";
    std::string image = fTmp / "ntfs.img";
    std::string tree = fTmp / "ntfs-tree";
    std::string fake = "TZ=UTC faketime -f '2024-03-01 12:00:01 x0' ";
    auto r = run_shell("set -e; rm -rf " + sh_quote(tree) + "; cp -a " + sh_quote(fTmp / "src") +
                       " " + sh_quote(tree) + "; seq 100000 | head -c 100000 > " +
                       sh_quote(tree + "/big.bin") + "; truncate -s 20M " + sh_quote(image) + "; " +
                       fake + "mkntfs -F -Q -q -s 512 -c 4096 -L NTFS " + sh_quote(image) +
                       " 2>/dev/null; " + fake + sh_quote(TRAVANEL_NTFS_COPY_TREE) + " " +
                       sh_quote(image) + " " + sh_quote(tree));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return image;
#else
    return "";
#endif
  }

  // The byte offset of an MFT record of an NTFS image made by make_ntfs: "$MFT" (record 0) or
  // the record of a file or folder of the root, by name.
  std::string mft_record_offset(const std::string& pImage, const std::string& pName) {
    std::string record = pName == "$MFT" ? "0"
                                         : "$(ntfsls -i -p / " + sh_quote(pImage) +
                                               " | awk '$2 == \"" + pName + "\" {print $1}')";
    auto r = run_shell("echo $(( $(od -An -t u8 -j 48 -N 8 " + sh_quote(pImage) + ") * 4096 + " +
                       record + " * 1024 ))");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (!r.out.empty()) r.out.pop_back();
    return r.out;
  }

  std::string rows(const RunResult& pResult) {
    return join(sorted_rows(replace_all(strip_bom(pResult.out), fRoot, "<ROOT>"), 1));
  }

  // The file offset of the directory record of the ISO image's root whose ISO 9660 name is
  // pName (without version and empty extension), and of the root folder's first block.
  static std::pair<std::streamoff, std::uint32_t> iso_root_record(const std::string& pIso,
                                                                  const std::string& pName) {
    std::ifstream f(pIso, std::ios::binary);
    auto u32 = [](const unsigned char* p) {
      return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
    };
    unsigned char root_record[34];
    f.seekg(16 * 2048 + 156);
    f.read(reinterpret_cast<char*>(root_record), sizeof root_record);
    std::uint32_t root = u32(root_record + 2);
    std::vector<unsigned char> dir(2048);
    f.seekg(static_cast<std::streamoff>(root) * 2048);
    f.read(reinterpret_cast<char*>(dir.data()), 2048);
    for (std::size_t at = 0; at < dir.size() && dir[at] != 0; at += dir[at]) {
      std::string name(reinterpret_cast<const char*>(&dir[at + 33]), dir[at + 32]);
      name = name.substr(0, name.find(';'));
      if (!name.empty() && name.back() == '.') name.pop_back();
      if (name == pName)
        return {static_cast<std::streamoff>(root) * 2048 + static_cast<std::streamoff>(at), root};
    }
    ADD_FAILURE() << "no record " << pName;
    return {0, root};
  }

  static void patch(const std::string& pPath, std::streamoff pAt, const std::string& pBytes) {
    std::fstream f(pPath, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(pAt);
    f.write(pBytes.data(), static_cast<std::streamsize>(pBytes.size()));
  }

  // Points the directory record pName of an ISO image's root at the root's own extent.
  static void point_iso_folder_at_root(const std::string& pIso, const std::string& pName) {
    auto [at, root] = iso_root_record(pIso, pName);
    std::string extent(8, '\0');
    for (int i = 0; i < 4; ++i) extent[i] = extent[7 - i] = static_cast<char>(root >> (8 * i));
    patch(pIso, at + 2, extent);
  }

  static std::string md5_of_file(const std::string& pPath) {
    return run_shell("md5sum < " + sh_quote(pPath) + " | cut -c1-32").out.substr(0, 32);
  }
  static std::string md5_of_text(const std::string& pText) {
    return run_shell("printf %s " + sh_quote(pText) + " | md5sum | cut -c1-32").out.substr(0, 32);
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

TEST_F(VDiskCliTest, GptVhdxListsEachVolumeAndReportsTheUnreadableOne) {
  std::string vhdx = convert(make_gpt_raw(), "vhdx", "d.vhdx");
  std::string before = checksum(vhdx);
  auto r = run_travanel(
      {"/NOTITLE", "/USECOLUMNS", "FullPath,Size,Allocated,Attributes,LastChange,DirLevel", vhdx});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string fat = "<ROOT>/d.vhdx/Volume{11111111-2222-3333-4444-555555555555}/";
  const std::string ext = "<ROOT>/d.vhdx/Volume{66666666-7777-8888-9999-aaaaaaaaaaaa}/";
  // FAT keeps even seconds and its own hidden bit (not a dot), clusters of 2 KiB; ext keeps
  // the exact times, a dot name is hidden as in folder listings, and its small volume has
  // blocks of 1 KiB.
  EXPECT_EQ(rows(r), "\"" + fat +
                         "Docs/Sub/.hidden\",5,2048,\"A\",2024-03-01 12:00:00,4\n"
                         "\"" +
                         fat +
                         "Docs/a.txt\",6,2048,\"A\",2024-03-01 12:00:00,3\n"
                         "\"" +
                         fat +
                         "top.txt\",4,2048,\"A\",2024-03-01 12:00:00,2\n"
                         "\"" +
                         ext +
                         "Docs/Sub/.hidden\",5,1024,\"HA\",2024-03-01 12:00:01,4\n"
                         "\"" +
                         ext +
                         "Docs/a.txt\",6,1024,\"A\",2024-03-01 12:00:01,3\n"
                         "\"" +
                         ext + "top.txt\",4,1024,\"A\",2024-03-01 12:00:01,2\n");
  auto errors = messages(r.err);
  ASSERT_EQ(errors.size(), 1u) << r.err;
  EXPECT_NE(errors[0].find("The volume does not contain a recognized file system: " + fRoot +
                           "/d.vhdx/Volume{bbbbbbbb-cccc-dddd-eeee-ffffffffffff}/"),
            std::string::npos)
      << errors[0];
  // Content read through ext extents and FAT cluster chains.
  r = run_travanel({"/NOTITLE", "/USECOLUMNS", "FullPath,MD5", vhdx});
  std::string md5 =
      run_shell("md5sum < " + sh_quote(fTmp / "src/Docs/a.txt") + " | cut -c1-32").out;
  md5.pop_back();
  for (const auto& volume : {fat, ext})
    EXPECT_NE(rows(r).find("\"" + volume + "Docs/a.txt\",\"" + md5 + "\""), std::string::npos)
        << r.out;
  EXPECT_EQ(checksum(vhdx), before);
}

TEST_F(VDiskCliTest, DynamicVhdWithMbrAndHashesOfFilesInside) {
  std::string raw = fTmp / "mbr.raw";
  auto made = run_shell("set -e; truncate -s 64M " + sh_quote(raw) +
                        "; printf 'label: dos\\nstart=2048, size=81920, type=c\\n' | sfdisk "
                        "--no-reread --no-tell-kernel -q " +
                        sh_quote(raw) + "; mkfs.fat -F 32 -s 1 --offset 2048 " + sh_quote(raw) +
                        " 40960 >/dev/null 2>&1; TZ=UTC mcopy -m -i " + sh_quote(raw) + "@@1M " +
                        sh_quote(fTmp / "src/top.txt") + " ::/");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  std::string vhd = convert(raw, "vpc", "m.VHD");
  auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "FullPath,Size,MD5", vhd});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string md5 = run_shell("md5sum < " + sh_quote(fTmp / "src/top.txt") + " | cut -c1-32").out;
  md5.pop_back();
  EXPECT_EQ(rows(r), "\"<ROOT>/m.VHD/Partition1/top.txt\",4,\"" + md5 + "\"\n");
}

TEST_F(VDiskCliTest, DamagedPrimaryGptIsReadFromTheBackup) {
  std::string vhdx = convert(make_gpt_raw(true), "vhdx", "b.vhdx");
  auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "FullPath", vhdx});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(rows(r).find("/b.vhdx/Volume{11111111-2222-3333-4444-555555555555}/top.txt"),
            std::string::npos)
      << r.out;
}

TEST_F(VDiskCliTest, DamagedImagesAreReportedWithoutACrash) {
  std::string iso = make_iso("t.iso");
  std::string truncated = fRoot + "/cut.iso";
  ASSERT_EQ(run_shell("head -c 20000 " + sh_quote(iso) + " > " + sh_quote(truncated)).exit_code, 0);
  std::string junk = fTmp.write("root/junk.vhdx", "no image at all");
  std::string vhdx = convert(make_gpt_raw(), "vhdx", "whole.vhdx");
  std::string cut_vhdx = fRoot + "/cut.vhdx";
  ASSERT_EQ(run_shell("head -c 100000 " + sh_quote(vhdx) + " > " + sh_quote(cut_vhdx)).exit_code,
            0);
  for (const auto& image : {truncated, junk, cut_vhdx}) {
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

TEST_F(VDiskCliTest, NtfsPartitionBesideFatAndExtInAGptVhdx) {
  std::string ntfs = make_ntfs();
  if (ntfs.empty()) GTEST_SKIP() << "no mkntfs, faketime or libntfs-3g here";
  std::string vhdx = convert(make_gpt_raw(false, ntfs), "vhdx", "n.vhdx");
  std::string before = checksum(vhdx);
  auto r = run_travanel(
      {"/NOTITLE", "/USECOLUMNS",
       "FullPath,Size,Allocated,Attributes,LastChange,LastAccess,CreationDate,DirLevel,MD5", "/A",
       "*", vhdx});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  const std::string volume = "<ROOT>/n.vhdx/Volume{bbbbbbbb-cccc-dddd-eeee-ffffffffffff}/";
  const std::string when = "2024-03-01 12:00:01,2024-03-01 12:00:01,2024-03-01 12:00:01";
  auto md5 = [this](const std::string& pFile) {
    return md5_of_file(fTmp / ("ntfs-tree/" + pFile));
  };
  // Small files stay inside their MFT record (no clusters); the metafiles ($MFT, $Bitmap,
  // $Extend, ...) are not listed; the attributes are the volume's own.
  std::string ntfs_rows;
  for (const auto& line : sorted_rows(replace_all(strip_bom(r.out), fRoot, "<ROOT>"), 1))
    if (line.find(volume) != std::string::npos) ntfs_rows += line + "\n";
  EXPECT_EQ(ntfs_rows,
            "\"" + volume + "\",100015,102400,\"D\"," + when +
                ",1,\"\"\n"
                "\"" +
                volume + "Docs/\",11,0,\"DA\"," + when +
                ",2,\"\"\n"
                "\"" +
                volume + "Docs/Sub/\",5,0,\"DA\"," + when +
                ",3,\"\"\n"
                "\"" +
                volume + "Docs/Sub/.hidden\",5,0,\"A\"," + when + ",4,\"" +
                md5("Docs/Sub/.hidden") +
                "\"\n"
                "\"" +
                volume + "Docs/a.txt\",6,0,\"A\"," + when + ",3,\"" + md5("Docs/a.txt") +
                "\"\n"
                "\"" +
                volume + "big.bin\",100000,102400,\"A\"," + when + ",2,\"" + md5("big.bin") +
                "\"\n"
                "\"" +
                volume + "top.txt\",4,0,\"A\"," + when + ",2,\"" + md5("top.txt") + "\"\n");
  EXPECT_EQ(r.out.find("$"), std::string::npos) << r.out;
  // The FAT and ext volumes beside it are listed as before.
  EXPECT_NE(rows(r).find("/n.vhdx/Volume{11111111-2222-3333-4444-555555555555}/top.txt"),
            std::string::npos);
  EXPECT_NE(rows(r).find("/n.vhdx/Volume{66666666-7777-8888-9999-aaaaaaaaaaaa}/top.txt"),
            std::string::npos);
  EXPECT_EQ(checksum(vhdx), before);
}

TEST_F(VDiskCliTest, NtfsVolumeAloneInAFixedVhd) {
  std::string ntfs = make_ntfs();
  if (ntfs.empty()) GTEST_SKIP() << "no mkntfs, faketime or libntfs-3g here";
  auto made = run_shell("qemu-img convert -f raw -O vpc -o subformat=fixed,force_size=on " +
                        sh_quote(ntfs) + " " + sh_quote(fRoot + "/f.vhd"));
  ASSERT_EQ(made.exit_code, 0) << made.err;
  auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "FullPath,Size", fRoot + "/f.vhd"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(rows(r),
            "\"<ROOT>/f.vhd/Disk/Docs/Sub/.hidden\",5\n"
            "\"<ROOT>/f.vhd/Disk/Docs/a.txt\",6\n"
            "\"<ROOT>/f.vhd/Disk/big.bin\",100000\n"
            "\"<ROOT>/f.vhd/Disk/top.txt\",4\n");
}

// A broken MFT record: of a folder, the folder is reported and its siblings listed; of the
// MFT itself, the volume is reported and the other volumes of the image listed.
TEST_F(VDiskCliTest, BrokenMftRecordsAreReportedAndTheRestListed) {
  struct Case {
    const char* record;
    const char* reported;  // below the NTFS volume's folder
    std::size_t ntfs_rows;
  };
  for (const Case& c : {Case{"Docs", "Docs/", 2}, Case{"$MFT", "", 0}}) {
    SCOPED_TRACE(c.record);
    std::string ntfs = make_ntfs();
    if (ntfs.empty()) GTEST_SKIP() << "no mkntfs, faketime or libntfs-3g here";
    std::string offset = mft_record_offset(ntfs, c.record);
    ASSERT_NE(offset, "");
    ASSERT_EQ(run_shell("printf BAAD | dd of=" + sh_quote(ntfs) + " bs=1 seek=" + offset +
                        " conv=notrunc 2>/dev/null")
                  .exit_code,
              0);
    std::string vhdx = convert(make_gpt_raw(false, ntfs), "vhdx", "broken.vhdx");
    auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "FullPath", vhdx});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_LT(r.exit_code, 128);
    const std::string volume = fRoot + "/broken.vhdx/Volume{bbbbbbbb-cccc-dddd-eeee-ffffffffffff}/";
    auto errors = messages(r.err);
    ASSERT_EQ(errors.size(), 1u) << r.err;
    EXPECT_NE(
        errors[0].find("The file or directory is corrupted and unreadable: " + volume + c.reported),
        std::string::npos)
        << errors[0];
    std::size_t ntfs_rows = 0, other_rows = 0;
    for (const auto& line : crlf_lines(strip_bom(r.out)))
      (line.find(volume) != std::string::npos ? ntfs_rows : other_rows) += 1;
    EXPECT_EQ(ntfs_rows, c.ntfs_rows) << r.out;  // big.bin and top.txt
    EXPECT_EQ(other_rows, 1u + 6u) << r.out;     // the header, FAT and ext
  }
}

// A folder that links back to one above it (an ext directory hard link, an ISO record pointing
// at the root) is reported once and the rest of the image listed; the walk ends.
TEST_F(VDiskCliTest, FolderLoopsAreReportedOnceAndTheWalkEnds) {
  fTmp.mkdir("src/Loop");
  std::string ext_raw = fTmp / "loop.raw";
  auto made = run_shell("set -e; truncate -s 8M " + sh_quote(ext_raw) + "; mke2fs -q -t ext4 -d " +
                        sh_quote(fTmp / "src") + " " + sh_quote(ext_raw) +
                        "; debugfs -w -R 'link /Docs /Docs/Sub/back' " + sh_quote(ext_raw) +
                        " 2>/dev/null");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  std::string ext = convert(ext_raw, "vhdx", "loop.vhdx");
  std::string iso = make_iso("loop.iso");
  point_iso_folder_at_root(iso, "LOOP");
  // FAT: Docs/Sub points at cluster 0 (the root), Docs/Bad at a cluster the volume lacks.
  std::string fat_raw = fTmp / "fat.raw";
  made = run_shell("set -e; truncate -s 16M " + sh_quote(fat_raw) + "; mkfs.fat -F 16 " +
                   sh_quote(fat_raw) + " >/dev/null; mmd -i " + sh_quote(fat_raw) +
                   " ::/Docs ::/Docs/Sub ::/Docs/Bad; mcopy -i " + sh_quote(fat_raw) + " " +
                   sh_quote(fTmp / "src/top.txt") + " ::/Docs/");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  {
    std::ifstream in(fat_raw, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto sub = bytes.find(std::string("SUB        \x10", 12));
    auto bad = bytes.find(std::string("BAD        \x10", 12));
    ASSERT_NE(sub, std::string::npos);
    ASSERT_NE(bad, std::string::npos);
    patch(fat_raw, static_cast<std::streamoff>(sub + 26), std::string(2, '\0'));
    patch(fat_raw, static_cast<std::streamoff>(bad + 26), "\xf0\xff");
  }
  std::string fat = convert(fat_raw, "vhdx", "fat.vhdx");
  const std::string corrupt = "The file or directory is corrupted and unreadable: " + fRoot;
  struct {
    std::string image, looping, listed, other_error;
  } cases[] = {
      {ext, "/loop.vhdx/Disk/Docs/Sub/back/", "/loop.vhdx/Disk/Docs/a.txt", ""},
      {iso, "/loop.iso/Iso9660/Loop/", "/loop.iso/Iso9660/Docs/Sub/.hidden", ""},
      {fat, "/fat.vhdx/Disk/Docs/Sub/", "/fat.vhdx/Disk/Docs/top.txt",
       corrupt + "/fat.vhdx/Disk/Docs/Bad/"},
  };
  for (const auto& c : cases) {
    auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "FullPath", "/A", "*", c.image});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto errors = messages(r.err);
    ASSERT_EQ(errors.size(), c.other_error.empty() ? 1u : 2u) << r.err;
    // "Caught Error EOSError: Folder loop. ..." sorts first.
    std::sort(errors.begin(), errors.end());
    if (!c.other_error.empty()) {
      EXPECT_NE(errors[1].find(c.other_error), std::string::npos) << errors[1];
    }
    EXPECT_NE(
        errors[0].find("Folder loop. The name of the file cannot be resolved by the system: " +
                       fRoot + c.looping),
        std::string::npos)
        << errors[0];
    EXPECT_NE(r.out.find(fRoot + c.listed), std::string::npos) << r.out;
    EXPECT_LT(crlf_lines(r.out).size(), 20u) << r.out;
  }
}

// What ext keeps that a plain reading loses: names of 255 bytes and names that are no UTF-8
// (bytes kept as a folder listing keeps them), inline data beyond the inode's block map,
// blocks as the inode counts them, sparse files; an inode that cannot be read is reported
// under its name and its siblings are listed; an unsupported feature is named.
TEST_F(VDiskCliTest, ExtNamesInlineDataSparseFilesAndUnreadableInodes) {
  const std::string long_name(255, 'n');
  fTmp.write("e/" + long_name, "x");
  fTmp.write("e/bad\xff\xfe", "y");
  fTmp.write("e/inline.bin", std::string(80, 'i'));
  fTmp.write("e/big.bin", std::string(5000, 'b'));
  fTmp.write("e/lost.txt", "z");
  fTmp.write("e/flipped.txt", "f");
  fTmp.write("e/Gone/inner.txt", "q");
  std::string raw = fTmp / "ext.raw";
  std::string q = sh_quote(raw);
  auto made =
      run_shell("set -e; truncate -s 1M " + sh_quote(fTmp / "e/sparse.bin") + "; truncate -s 16M " +
                q + "; mke2fs -q -t ext4 -b 4096 -O inline_data -d " + sh_quote(fTmp / "e") + " " +
                q + "; debugfs -w -R 'clri /lost.txt' " + q +
                " 2>/dev/null; debugfs -w -R 'clri /Gone' " + q + " 2>/dev/null");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // One byte of flipped.txt's inode (its change time) no longer matches the inode checksum.
  made = run_shell("set -- $(debugfs -R 'imap /flipped.txt' " + q +
                   " 2>/dev/null | sed -n 's/.*block \\([0-9]*\\), offset \\(0x[0-9a-f]*\\).*/\\1 "
                   "\\2/p'); printf '\\377' | dd of=" +
                   q + " bs=1 seek=$(( $1 * 4096 + $2 + 12 )) conv=notrunc 2>/dev/null");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  std::string vhdx = convert(raw, "vhdx", "ext.vhdx");
  auto r =
      run_travanel({"/NOTITLE", "/USECOLUMNS", "FullPath,Size,Allocated,Attributes,MD5", vhdx});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto md5 = md5_of_text;
  const std::string disk = "<ROOT>/ext.vhdx/Disk/";
  EXPECT_EQ(rows(r), "\"" + disk + "bad\xff\xfe\",1,0,\"A\",\"" + md5("y") +
                         "\"\n"
                         "\"" +
                         disk + "big.bin\",5000,8192,\"A\",\"" + md5(std::string(5000, 'b')) +
                         "\"\n"
                         "\"" +
                         disk + "inline.bin\",80,0,\"A\",\"" + md5(std::string(80, 'i')) +
                         "\"\n"
                         "\"" +
                         disk + long_name + "\",1,0,\"A\",\"" + md5("x") +
                         "\"\n"
                         "\"" +
                         disk +
                         "sparse.bin\",1048576,0,\"AQ\",\"b6d81b360a5672d80c27430f39153e2c\"\n");
  auto errors = messages(r.err);
  ASSERT_EQ(errors.size(), 3u) << r.err;
  std::sort(errors.begin(), errors.end());
  const char* damaged[] = {"Gone/", "flipped.txt/", "lost.txt/"};
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NE(errors[i].find("The file or directory is corrupted and unreadable: " + fRoot +
                             "/ext.vhdx/Disk/" + damaged[i]),
              std::string::npos)
        << errors[i];

  // A volume of a kind not read keeps its row; the message names what is missing.
  std::string bigalloc = fTmp / "bigalloc.raw";
  ASSERT_EQ(run_shell("truncate -s 16M " + sh_quote(bigalloc) +
                      " && mke2fs -q -t ext4 -O bigalloc -C 16384 -F " + sh_quote(bigalloc))
                .exit_code,
            0);
  r = run_travanel({"/NOTITLE", "/USECOLUMNS", "FullPath", "/A", "*",
                    convert(bigalloc, "vhdx", "bigalloc.vhdx")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(rows(r), "\"<ROOT>/bigalloc.vhdx\"\n\"<ROOT>/bigalloc.vhdx/Disk/\"\n");
  errors = messages(r.err);
  ASSERT_EQ(errors.size(), 1u) << r.err;
  EXPECT_NE(errors[0].find("The ext file system uses the feature bigalloc, which is not read. The "
                           "request is not supported: " +
                           fRoot + "/bigalloc.vhdx/Disk/"),
            std::string::npos)
      << errors[0];
}

// Parts of an image that cannot be read are reported and the rest is listed: a partition that
// reaches beyond the end of its disk (read as far as it goes), one wholly beyond it, and a
// dynamic VHD block whose table entry points past the end of the file.
TEST_F(VDiskCliTest, CutPartitionsAndBlocksBeyondTheImageAreReported) {
  std::string raw = fTmp / "cut.raw";
  std::string q = sh_quote(raw);
  auto made = run_shell(
      "set -e; cd " + sh_quote(fTmp.path()) + "; seq 3000000 | head -c 12000000 > big.bin; " +
      "echo small > small.txt; truncate -s 100M " + q +
      "; printf 'label: dos\\nstart=2048, size=40960, type=c\\nstart=190000, size=4000, "
      "type=83\\n' | sfdisk --no-reread --no-tell-kernel -q " +
      q + "; mkfs.fat -F 16 --offset 2048 " + q + " 20480 >/dev/null 2>&1; mcopy -i " + q +
      "@@1M small.txt big.bin ::/");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  std::string dynamic = convert(raw, "vpc", "bat.vhd");
  // The fourth block (6-8 MiB of the disk, inside big.bin) far beyond the end of the file.
  made =
      run_shell("off=$(( 0x$(od -An -t x1 -j 528 -N 8 " + sh_quote(dynamic) +
                " | tr -d ' \\n') )); printf '\\000\\377\\377\\377' | dd of=" + sh_quote(dynamic) +
                " bs=1 seek=$((off + 12)) conv=notrunc 2>/dev/null");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  ASSERT_EQ(run_shell("truncate -s 10M " + q).exit_code, 0);
  std::string cut = convert(raw, "vhdx", "cut.vhdx");
  std::string small_md5 =
      run_shell("md5sum < " + sh_quote(fTmp / "small.txt") + " | cut -c1-32").out;
  small_md5.pop_back();
  const std::string io_error =
      "The request could not be performed because of an I/O device error: ";
  struct {
    std::string image;
    std::vector<std::string> errors;
  } cases[] = {
      {cut,
       {"The partition reaches 22528 sectors beyond the end of the disk. The data is invalid: " +
            fRoot + "/cut.vhdx/Partition1/",
        io_error + fRoot + "/cut.vhdx/Partition1/big.bin",
        "The partition reaches 4000 sectors beyond the end of the disk. The data is invalid: " +
            fRoot + "/cut.vhdx/Partition2/"}},
      {dynamic,
       {io_error + fRoot + "/bat.vhd/Partition1/big.bin",
        "The volume does not contain a recognized file system: " + fRoot + "/bat.vhd/Partition2/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "Name,Size,MD5", "/A", "*", c.image});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> expected = {
        "\"" + c.image.substr(fRoot.size() + 1) + "\",12000006,\"\"",
        "\"Partition1\",12000006,\"\"", "\"Partition2\",0,\"\"", "\"big.bin\",12000000,\"\"",
        "\"small.txt\",6,\"" + small_md5 + "\""};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows(r), join(expected));
    auto errors = messages(r.err);
    ASSERT_EQ(errors.size(), c.errors.size()) << r.err;
    for (std::size_t i = 0; i < errors.size(); ++i)
      EXPECT_NE(errors[i].find(c.errors[i]), std::string::npos) << errors[i];
  }
}

// Rock Ridge names continued outside their record, links, the record's hidden flag and a file
// of several extents (as files over 4 GiB are stored) are read as the image means them.
TEST_F(VDiskCliTest, IsoLongNamesLinksHiddenFlagAndFilesOfSeveralExtents) {
  const std::string long_name(200, 'L');
  fTmp.write("i/d/" + long_name, "one");
  fTmp.write("i/d/" + long_name + "2", "two");
  fTmp.write("i/hid.txt", "hidden");
  fTmp.write("i/part1", "first-");
  fTmp.write("i/whole", "second");
  ASSERT_EQ(symlink("d/x", (fTmp / "i/link").c_str()), 0);
  std::string iso = fRoot + "/x.iso";
  auto r = run_shell("xorriso -as mkisofs -quiet -R -J -o " + sh_quote(iso) + " " +
                     sh_quote(fTmp / "i"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The hidden flag of HID.TXT; PART1 becomes the first section of WHOLE.
  patch(iso, iso_root_record(iso, "HID.TXT").first + 25, "\x01");
  patch(iso, iso_root_record(iso, "PART1").first + 25, "\x80");
  r = run_travanel({"/NOTITLE", "/USECOLUMNS", "FullPath,Size,Attributes,MD5", iso});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  const auto md5 = md5_of_text;
  const std::string volume = "<ROOT>/x.iso/Iso9660/";
  EXPECT_EQ(rows(r), "\"" + volume + "d/" + long_name + "\",3,\"R\",\"" + md5("one") + "\"\n" +
                         "\"" + volume + "d/" + long_name + "2\",3,\"R\",\"" + md5("two") + "\"\n" +
                         "\"" + volume + "hid.txt\",6,\"RH\",\"" + md5("hidden") + "\"\n" + "\"" +
                         volume + "link\",0,\"RL\",\"\"\n" + "\"" + volume + "whole\",12,\"R\",\"" +
                         md5("first-second") + "\"\n");
}

// A bridge image whose ISO 9660 tree holds only README.TXT, as install media have it: the UDF
// tree holds the files and is the one listed.
TEST_F(VDiskCliTest, UdfTreeOfABridgeImageIsListed) {
  fTmp.write("src/README.TXT", "Use a UDF reader.\n");
  for (const char* path : {"src/README.TXT", "src"})
    set_times(fTmp / path, utc(2024, 3, 1, 12, 0, 1), utc(2024, 3, 2));
  std::string iso = fRoot + "/dvd.iso";
  auto r = run_shell("TZ=UTC genisoimage -quiet -udf -o " + sh_quote(iso) + " " +
                     sh_quote(fTmp / "src"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Only ".", ".." and README.TXT stay in the ISO 9660 root.
  auto [readme, root] = iso_root_record(iso, "README.TXT");
  std::string sector(2048, '\0');
  {
    std::ifstream f(iso, std::ios::binary);
    f.seekg(static_cast<std::streamoff>(root) * 2048);
    f.read(sector.data(), 2048);
  }
  std::size_t dots = static_cast<unsigned char>(sector[0]);
  dots += static_cast<unsigned char>(sector[dots]);
  std::size_t at = static_cast<std::size_t>(readme - static_cast<std::streamoff>(root) * 2048);
  std::string kept =
      sector.substr(0, dots) + sector.substr(at, static_cast<unsigned char>(sector[at]));
  kept.resize(2048, '\0');
  patch(iso, static_cast<std::streamoff>(root) * 2048, kept);
  EXPECT_EQ(run_shell("isoinfo -f -i " + sh_quote(iso)).out, "/README.TXT;1\n");

  r = run_travanel(
      {"/NOTITLE", "/USECOLUMNS", "FullPath,Size,Attributes,LastChange,MD5", "/A", "*", iso});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  auto md5 = [this](const std::string& pFile) { return md5_of_file(fTmp / ("src/" + pFile)); };
  const std::string volume = "<ROOT>/dvd.iso/Udf/";
  const std::string when = "2024-03-01 12:00:01";
  EXPECT_EQ(rows(r), "\"<ROOT>/dvd.iso\",33,\"\"," + when +
                         ",\"\"\n"
                         "\"" +
                         volume + "\",33,\"D\"," + when +
                         ",\"\"\n"
                         "\"" +
                         volume + "Docs/\",11,\"RD\"," + when +
                         ",\"\"\n"
                         "\"" +
                         volume + "Docs/Sub/\",5,\"RD\"," + when +
                         ",\"\"\n"
                         "\"" +
                         volume + "Docs/Sub/.hidden\",5,\"R\"," + when + ",\"" +
                         md5("Docs/Sub/.hidden") +
                         "\"\n"
                         "\"" +
                         volume + "Docs/a.txt\",6,\"R\"," + when + ",\"" + md5("Docs/a.txt") +
                         "\"\n"
                         "\"" +
                         volume + "README.TXT\",18,\"R\"," + when + ",\"" + md5("README.TXT") +
                         "\"\n"
                         "\"" +
                         volume + "top.txt\",4,\"R\"," + when + ",\"" + md5("top.txt") + "\"\n");

  // A UDF anchor that cannot be read: the ISO 9660 tree is listed, and that is said.
  std::string damaged = fRoot + "/damaged.iso";
  ASSERT_EQ(run_shell("cp " + sh_quote(iso) + " " + sh_quote(damaged) + " && dd if=/dev/zero of=" +
                      sh_quote(damaged) + " bs=2048 seek=256 count=1 conv=notrunc 2>/dev/null")
                .exit_code,
            0);
  r = run_travanel({"/NOTITLE", "/USECOLUMNS", "FullPath", "/A", "*", damaged});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(rows(r),
            "\"<ROOT>/damaged.iso\"\n\"<ROOT>/damaged.iso/Iso9660/\"\n"
            "\"<ROOT>/damaged.iso/Iso9660/README.TXT\"\n");
  auto errors = messages(r.err);
  ASSERT_EQ(errors.size(), 1u) << r.err;
  EXPECT_NE(errors[0].find("The UDF file system cannot be read, the ISO 9660 tree is listed. The "
                           "volume does not contain a recognized file system: " +
                           damaged),
            std::string::npos)
      << errors[0];
}

// Symbolic links are reparse points whose target is the one stored: short ones inside the
// ext inode or the Rock Ridge record, long ones in a block or in several components.
TEST_F(VDiskCliTest, LinkTargetsAsStored) {
  const std::string long_target = std::string(100, 'p') + "/long";
  fTmp.write("l/d/f", "x");
  for (const auto& [target, name] : {std::pair<std::string, std::string>{"d/f", "rel"},
                                     {"/abs/path/to/x", "abs"},
                                     {"../up", "d/up"},
                                     {long_target, "long"}})
    ASSERT_EQ(symlink(target.c_str(), (fTmp / ("l/" + name)).c_str()), 0);
  std::string iso = fRoot + "/l.iso";
  std::string raw = fTmp / "l.raw";
  auto made = run_shell("set -e; xorriso -as mkisofs -quiet -R -o " + sh_quote(iso) + " " +
                        sh_quote(fTmp / "l") + "; truncate -s 8M " + sh_quote(raw) +
                        "; mke2fs -q -t ext4 -d " + sh_quote(fTmp / "l") + " " + sh_quote(raw));
  ASSERT_EQ(made.exit_code, 0) << made.err;
  for (const auto& image : {iso, convert(raw, "vhdx", "l.vhdx")}) {
    auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "Name,LinkTarget", image});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(rows(r), "\"abs\",\"/abs/path/to/x\"\n\"f\",\"\"\n\"long\",\"" + long_target +
                           "\"\n\"rel\",\"d/f\"\n\"up\",\"../up\"\n")
        << image;
  }
}

}  // namespace
}  // namespace travanel_test
