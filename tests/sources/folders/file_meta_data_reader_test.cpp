// The file metadata reader on items made at run time: path-derived values, link counts,
// streams, hashes of regular files only, link targets, volume facts and compression rates.
#include "sources/folders/file_meta_data_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "sysutils/exceptions.hpp"
#include "support/test_support.hpp"

namespace travanel_test {
namespace {

using qor::enumerators::TMetaDataValue;
using qor::metadata::FromViewType;
using qor::metadata::TFileMetaDataReader;
using qor::metadata::TViewType;

TMetaDataValue read(const std::string& pPath, TViewType pKind) {
  return TFileMetaDataReader::GetFileMetaData(pPath, FromViewType(pKind));
}

TMetaDataValue text(const std::string& pText) { return TMetaDataValue::FromString(pText); }

// Each case pairs a path and a view kind with the expected value, and the test never creates these
// paths. The length of "/data/\xC3\xA4.txt" is 11, which counts characters and not UTF-8 bytes: 6
// for "/data/", 1 for the two-byte letter and 4 for ".txt". That would be 12 in bytes.
// vt_NameWithoutExtension keeps the folder ("/data/report"). An empty path or "\\\\" yields Null
// rather than throwing.
TEST(FileMetaDataReaderTest, ValuesFromThePathAlone) {
  struct {
    std::string path;
    TViewType kind;
    TMetaDataValue expected;
  } cases[] = {
      {"/data/report.pdf", TViewType::vt_Name, text("report.pdf")},
      {"/data/report.pdf", TViewType::vt_NameWithoutExtension, text("/data/report")},
      {"/data/report", TViewType::vt_NameWithoutExtension, text("/data/report")},
      {"/data/report.pdf", TViewType::vt_Extension, text(".pdf")},
      {"/data/report.pdf", TViewType::vt_PathWithoutName, text("/data/")},
      {"/data/report.pdf", TViewType::vt_DisplayPathWithoutName, text("/data/")},
      {"/data/report.pdf", TViewType::vt_DisplayPath, text("/data/report.pdf")},
      {"/data/report.pdf", TViewType::vt_FileType, text("PDF document")},
      {"/", TViewType::vt_FileType, text("Drive")},
      {"/data/report.pdf", TViewType::vt_PathLength, TMetaDataValue::FromInt64(16)},
      {"/data/\xC3\xA4.txt", TViewType::vt_PathLength, TMetaDataValue::FromInt64(11)},
      {"/data/report.pdf", TViewType::vt_DirLevelAbsolute, TMetaDataValue::FromInt32(2)},
      {"/report.pdf", TViewType::vt_DirLevelAbsolute, TMetaDataValue::FromInt32(1)},
      {"/data/report.pdf", TViewType::vt_PathDelimiter, text("/")},
      {"/data/report.pdf", TViewType::vt_Files, TMetaDataValue::FromInt64(1)},
      {"/data/report.pdf", TViewType::vt_Error, TMetaDataValue::Null()},
      {"", TViewType::vt_Name, TMetaDataValue::Null()},
      {"\\\\", TViewType::vt_Name, TMetaDataValue::Null()},
  };
  // The failure message prints the path and the kind as an int, so a failing row can be found in
  // the table.
  for (const auto& c : cases)
    EXPECT_EQ(read(c.path, c.kind), c.expected) << c.path << " " << static_cast<int>(c.kind);
}

// HasExtension ignores case and a trailing slash ("/d/a.pdf/"). It needs the whole extension, so
// "a.pdfx" fails, and it needs a dot, so a file named "pdf" fails.
TEST(FileMetaDataReaderTest, ExtensionAndDriveRootTests) {
  EXPECT_TRUE(TFileMetaDataReader::HasExtension("/d/a.PDF", "pdf"));
  EXPECT_TRUE(TFileMetaDataReader::HasExtension("/d/a.pdf/", "PDF"));
  EXPECT_FALSE(TFileMetaDataReader::HasExtension("/d/a.pdfx", "pdf"));
  EXPECT_FALSE(TFileMetaDataReader::HasExtension("/d/pdf", "pdf"));
  EXPECT_TRUE(TFileMetaDataReader::IsDriveRoot("/"));
  EXPECT_FALSE(TFileMetaDataReader::IsDriveRoot("/data"));
}

// Each test gets a fresh TempDir, and path() turns a name into a full path inside it.
class FileMetaDataReaderFilesTest : public ::testing::Test {
 protected:
  std::string path(const std::string& pName) const { return fTmp / pName; }
  TempDir fTmp;
};

TEST_F(FileMetaDataReaderFilesTest, OpticalMediaSize) {
  fTmp.write("one", "x");
  fTmp.write("block", std::string(4096, 'b'));
  // vt_CDSize rounds up to whole 2048-byte units, so 1 byte gives 2048 and 4096 bytes stay 4096.
  // vt_Size gives the exact size.
  EXPECT_EQ(read(path("one"), TViewType::vt_CDSize), TMetaDataValue::FromInt64(2048));
  EXPECT_EQ(read(path("block"), TViewType::vt_CDSize), TMetaDataValue::FromInt64(4096));
  EXPECT_EQ(read(path("block"), TViewType::vt_Size), TMetaDataValue::FromInt64(4096));
  // A path that does not exist yields Null for the size, not an exception.
  EXPECT_EQ(read(path("missing"), TViewType::vt_Size), TMetaDataValue::Null());
}

TEST_F(FileMetaDataReaderFilesTest, HardLinksAndInode) {
  fTmp.write("a", "1");
  fTmp.mkdir("folder/sub");
  // The second name "b" raises the link count of the shared inode to 2.
  ASSERT_EQ(::link(path("a").c_str(), path("b").c_str()), 0);
  struct stat st {};
  // The inode is read from "a" but compared with the FRN of "b", which shows both names give the
  // same number.
  ASSERT_EQ(::lstat(path("a").c_str(), &st), 0);
  EXPECT_EQ(read(path("a"), TViewType::vt_Hardlinks), TMetaDataValue::FromInt32(2));
  // A folder's link count counts subfolders, not names of the folder.
  EXPECT_EQ(read(path("folder") + "/", TViewType::vt_Hardlinks), TMetaDataValue::FromInt32(1));
  EXPECT_EQ(read(path("missing"), TViewType::vt_Hardlinks), TMetaDataValue::Null());
  EXPECT_EQ(read(path("b"), TViewType::vt_FRN),
            TMetaDataValue::FromInt64(static_cast<std::int64_t>(st.st_ino)));
  EXPECT_EQ(read(path("missing"), TViewType::vt_FRN), TMetaDataValue::Null());
}

TEST_F(FileMetaDataReaderFilesTest, StreamBytesAreUserXattrs) {
  fTmp.write("plain", "1");
  fTmp.write("tagged", "1");
  // vt_ADS sums the bytes of the user extended attributes, and a file without any gives 0.
  EXPECT_EQ(read(path("plain"), TViewType::vt_ADS), TMetaDataValue::FromInt64(0));
  // Not every file system allows user.* attributes, so the test skips rather than fails when they
  // cannot be set.
  if (::setxattr(path("tagged").c_str(), "user.one", "abc", 3, 0) != 0 ||
      ::setxattr(path("tagged").c_str(), "user.two", "12345", 5, 0) != 0)
    GTEST_SKIP() << "no user extended attributes on this file system";
  // 3 bytes for "abc" plus 5 bytes for "12345" gives 8.
  EXPECT_EQ(read(path("tagged"), TViewType::vt_ADS), TMetaDataValue::FromInt64(8));
}

TEST_F(FileMetaDataReaderFilesTest, HashesOnlyOfRegularFiles) {
  fTmp.write("small", "hello");
  fTmp.write("empty", "");
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  struct {
    std::string name;
    std::string md5;
  } cases[] = {
      {"small", "5d41402abc4b2a76b9719d911017c592"},
      {"empty", "d41d8cd98f00b204e9800998ecf8427e"},
      // A FIFO without a writer would block a read: it is never opened.
      {"fifo", ""},
      {"missing", ""},
  };
  // A missing file or a FIFO yields an empty string, not Null, so the value kind is string.
  for (const auto& c : cases)
    EXPECT_EQ(read(path(c.name), TViewType::vt_MD5), text(c.md5)) << c.name;
  EXPECT_EQ(read(path("small"), TViewType::vt_SHA256),
            text("2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"));
  // A folder is not hashed either, and its SHA-256 is the empty string.
  EXPECT_EQ(read(fTmp.path() + "/", TViewType::vt_SHA256), text(""));
  // Creating a character device usually needs privileges, so the check runs only when mknod
  // succeeds. Device files are not hashed.
  if (::mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    EXPECT_EQ(read(path("null"), TViewType::vt_MD5), text(""));
  }
}

TEST_F(FileMetaDataReaderFilesTest, LinkTargets) {
  fTmp.write("dir/a.pdf", "x");
  ASSERT_EQ(::symlink("a.pdf", path("dir/rel").c_str()), 0);
  ASSERT_EQ(::symlink("../dir/a.pdf", path("dir/up").c_str()), 0);
  // vt_LinkTarget returns the stored link text as it is, relative parts included.
  EXPECT_EQ(read(path("dir/rel"), TViewType::vt_LinkTarget), text("a.pdf"));
  EXPECT_EQ(read(path("dir/up"), TViewType::vt_LinkTarget), text("../dir/a.pdf"));
  // A regular file has no link target and gives an empty string.
  EXPECT_EQ(read(path("dir/a.pdf"), TViewType::vt_LinkTarget), text(""));
  EXPECT_EQ(read(path("dir/rel"), TViewType::vt_EffectiveFullPath), text(path("dir/a.pdf")));
  // vt_EffectiveFullPath resolves the target against the link's folder: "../dir/a.pdf" seen from
  // "dir" leads back to "dir/a.pdf". A plain file gives its own path.
  EXPECT_EQ(read(path("dir/up"), TViewType::vt_EffectiveFullPath), text(path("dir/a.pdf")));
  EXPECT_EQ(read(path("dir/a.pdf"), TViewType::vt_EffectiveFullPath), text(path("dir/a.pdf")));
}

// vt_CompressionRate is the percentage of the size that takes no space on disk.
TEST_F(FileMetaDataReaderFilesTest, CompressionRate) {
  fTmp.write("dense", std::string(10000, 'd'));
  fTmp.write("empty", "");
  fTmp.mkdir("folder");
  // A hole of 4 MiB occupies nothing.
  int fd = ::open(path("sparse").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // 4 << 20 is 4194304 bytes of logical size with no data blocks written, so the rate is 100.
  ASSERT_EQ(::ftruncate(fd, 4 << 20), 0);
  ::close(fd);
  EXPECT_EQ(read(path("dense"), TViewType::vt_CompressionRate), TMetaDataValue::FromInt64(0));
  // An empty file and a folder give 0, with no division by a zero size.
  EXPECT_EQ(read(path("empty"), TViewType::vt_CompressionRate), TMetaDataValue::FromInt64(0));
  EXPECT_EQ(read(path("folder"), TViewType::vt_CompressionRate), TMetaDataValue::FromInt64(0));
  EXPECT_EQ(read(path("sparse"), TViewType::vt_CompressionRate), TMetaDataValue::FromInt64(100));
}

// Volume values depend on the host, so the test checks only the kinds and that the numbers are
// positive.
TEST_F(FileMetaDataReaderFilesTest, VolumeFacts) {
  fTmp.write("a", "1");
  auto file_system =
      TFileMetaDataReader::GetFileMetaData(path("a"), qor::metadata::FileSystemColumn);
  ASSERT_EQ(file_system.Kind(), TMetaDataValue::TKind::mvString);
  EXPECT_FALSE(file_system.AsString().empty());
  auto cluster = TFileMetaDataReader::GetFileMetaData(path("a"), qor::metadata::ClusterSizeColumn);
  // ToInt64(0) turns a Null into 0, so a missing value fails the greater-than check.
  EXPECT_GT(cluster.ToInt64(0), 0);
  auto total = TFileMetaDataReader::GetFileMetaData(path("a"), qor::metadata::CapacityColumn);
  EXPECT_GT(total.ToInt64(0), 0);
  auto name = TFileMetaDataReader::GetFileMetaData(path("a"), qor::metadata::VolumeNameColumn);
  EXPECT_EQ(name.Kind(), TMetaDataValue::TKind::mvString);
}

TEST_F(FileMetaDataReaderFilesTest, PermissionErrorsPropagate) {
  // vt_Permissions raises EOSError for a missing path, while vt_OwnerSID hides the error and
  // returns an empty string.
  EXPECT_THROW(read(path("missing"), TViewType::vt_Permissions), qor::EOSError);
  EXPECT_EQ(read(path("missing"), TViewType::vt_OwnerSID), text(""));
}

}  // namespace
}  // namespace travanel_test
