/*
 * Tests THashUtils and its TMD5 and TSHA256 front ends. It hashes files, read callbacks and pieces
 * pushed into THashStream, and checks the results against fixed digests and against md5sum and
 * sha256sum. Other cases pin down pseudo files whose size reads as 0, and items without content
 * such as fifos, folders and symbolic links. They also cover the hashed file's access time and a
 * reader who does not own the file. Read callbacks return a Result holding a byte count, where 0
 * ends the data and a failure becomes EOSError.
 */
#include "metadata/hash_utils.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>

#include "support/test_support.hpp"
#include "sysutils/exceptions.hpp"

using qor::metadata::THashType;
using qor::metadata::THashUtils;
using qor::metadata::TMD5;
using qor::metadata::TSHA256;
using travanel_test::TempDir;

namespace {

constexpr const char* kEmptyMD5 = "d41d8cd98f00b204e9800998ecf8427e";
constexpr const char* kEmptySHA256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The error code a file hash raises, or -1 when it succeeds.
long hash_error(const std::string& pPath) {
  try {
    TMD5::Calculate(pPath);
  } catch (const qor::EOSError& e) {
    return e.error_code();
  }
  return -1;
}

// md5sum and sha256sum print the digest, a space and the file name, so the digest is the text
// before the first space.
std::string first_word(const std::string& pText) { return pText.substr(0, pText.find(' ')); }

}  // namespace

// The empty row checks that a file with no bytes gets the digest of empty input rather than an
// error.
TEST(HashUtilsTest, KnownDigestsOfSmallFiles) {
  TempDir tmp;
  struct {
    const char* content;
    const char* md5;
    const char* sha256;
  } cases[] = {
      {"", kEmptyMD5, kEmptySHA256},
      {"abc", "900150983cd24fb0d6963f7d28e17f72",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& c : cases) {
    std::string path = tmp.write("f.bin", c.content);
    EXPECT_EQ(TMD5::Calculate(path), c.md5) << c.content;
    EXPECT_EQ(TSHA256::Calculate(path), c.sha256) << c.content;
  }
}

TEST(HashUtilsTest, FileAcrossBlockAndWindowBoundariesMatchesCoreutils) {
  TempDir tmp;
  // The file holds 512 blocks of 64 KiB plus 4097 bytes. Its last read therefore ends off any
  // power-of-two boundary up to 32 MiB.
  std::string path = tmp / "big.bin";
  // 32 MiB + 4097 bytes of varied content.
  {
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 16, '\0');
    std::uint32_t x = 12345;
    for (int i = 0; i < 512; ++i) {
      // A linear congruential step keeps the top byte of each 32-bit state, so the content is
      // reproducible and differs between blocks. Unsigned wrap-around keeps the overflow well
      // defined.
      for (auto& ch : block) ch = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
      out << block;
    }
    out << std::string(4097, 'z');
  }
  // For this large file the shell tools serve as the reference instead of a fixed constant.
  auto md5 = travanel_test::run_shell("md5sum " + travanel_test::sh_quote(path));
  auto sha = travanel_test::run_shell("sha256sum " + travanel_test::sh_quote(path));
  ASSERT_EQ(md5.exit_code, 0);
  ASSERT_EQ(sha.exit_code, 0);
  EXPECT_EQ(TMD5::Calculate(path), first_word(md5.out));
  EXPECT_EQ(TSHA256::Calculate(path), first_word(sha.out));
}

TEST(HashUtilsTest, ContentIsReadToItsEndWhateverTheSizeSays) {
  // The kernel's files report a size of 0; this one always reads "Linux\n".
  EXPECT_EQ(TMD5::Calculate("/proc/sys/kernel/ostype"), "1b61f2a016f7478478fcb13130fcec7b");
}

TEST(HashUtilsTest, FilesWithoutEndAreHashedUpToTheBound) {
  // Content of unknown size is read only up to this bound. Data that goes on past it raises an
  // error instead of giving a truncated digest.
  constexpr std::uint64_t kLimit = THashUtils::kUnknownSizeLimit;
  // A stand-in for a file of /proc that says size 0: zeros up to pLength (no end for 0).
  const auto zeros = [](std::uint64_t pLength) {
    // The reader counts the bytes it has given and returns zeros until pLength is reached, then 0
    // for the end. With pLength 0 it fills every buffer completely and never ends.
    return [pLength, given = std::uint64_t{0}](
               std::span<std::uint8_t> pBuffer) mutable -> qor::platform::Result<std::size_t> {
      std::size_t n = pBuffer.size();
      if (pLength != 0) n = static_cast<std::size_t>(std::min<std::uint64_t>(n, pLength - given));
      std::fill_n(pBuffer.begin(), n, 0);
      given += n;
      return n;
    };
  };
  std::array<std::uint8_t, 16> hash{};
  try {
    // The path is not read here. It only appears in the error message, together with the bound.
    THashUtils::CalculateFile(zeros(0), kLimit, "/proc/1/pagemap", THashType::ht_md5, hash);
    ADD_FAILURE() << "an endless file was hashed";
  } catch (const qor::EOSError& e) {
    EXPECT_NE(e.message().find("beyond 16 MiB"), std::string::npos) << e.message();
    EXPECT_NE(e.message().find("/proc/1/pagemap"), std::string::npos) << e.message();
  }
  // Up to the bound the digest is the content's: 16 MiB of zeros.
  THashUtils::CalculateFile(zeros(kLimit), kLimit, "/proc/x", THashType::ht_md5, hash);
  EXPECT_EQ(THashUtils::ToString(hash), "2c7ab85a893283e98c931e9511add182");
}

// An empty regular file has a real size of 0, so SizeUnknown is false for it. A file under /proc
// reports true, and only such files take the bounded path.
TEST(HashUtilsTest, OnlyFilesOfPseudoFileSystemsHaveAnUnknownSize) {
  TempDir tmp;
  std::string empty = tmp.write("empty", "");
  auto regular = qor::platform::TReadOnlyFile::Open(empty, true);
  ASSERT_TRUE(regular.ok());
  EXPECT_FALSE(regular->SizeUnknown());
  auto generated = qor::platform::TReadOnlyFile::Open("/proc/self/status", true);
  ASSERT_TRUE(generated.ok());
  EXPECT_TRUE(generated->SizeUnknown());
}

TEST(HashUtilsTest, ItemsWithoutContentFailWithoutBlocking) {
  TempDir tmp;
  std::string fifo = tmp / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string folder = tmp.mkdir("folder");
  // Opening a fifo with no writer would block, and /dev/zero never ends. Each of these, like a
  // folder, must fail with code 1, while a missing path gives 2.
  struct {
    std::string path;
    long code;
  } cases[] = {
      {fifo, 1},
      {"/dev/zero", 1},
      {folder, 1},
      {tmp / "missing", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(hash_error(c.path), c.code) << c.path;
}

TEST(HashUtilsTest, SymbolicLinkHasNoContentOfItsOwn) {
  TempDir tmp;
  std::string target = tmp.write("target.txt", "abc");
  std::string link = tmp / "link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // A link is hashed as empty content, not as its target's abc.
  EXPECT_EQ(TMD5::Calculate(link), kEmptyMD5);
}

TEST(HashUtilsTest, LastAccessTimeIsKept) {
  TempDir tmp;
  std::string path = tmp.write("f.txt", "some content");
  // An access time older than the last write: a plain read would move it even on relatime.
  timespec times[2] = {{946684800, 0}, {1577836800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  // The second argument asks Calculate to keep the access time, so both stored times must stay
  // exactly as set.
  TSHA256::Calculate(path, true);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 946684800);
  EXPECT_EQ(st.st_mtim.tv_sec, 1577836800);
}

TEST(HashUtilsTest, UnknownHashTypeIsAnArgumentError) {
  TempDir tmp;
  std::string path = tmp.write("f.txt", "x");
  try {
    THashUtils::Calculate(path, THashType::ht_unknown, true);
    FAIL();
  } catch (const qor::EInvalidArgumentValue& e) {
    // The message names the parameter and the enum value that was rejected.
    EXPECT_STREQ(e.what(), "The parameter pHashType was invalid: \"ht_unknown\"");
  }
}

TEST(HashUtilsTest, TextForms) {
  qor::metadata::TMD5Hash hash;
  // InvalidHash marks the byte array so that IsInvalid is true and ToString gives "". This sets it
  // apart from the digest of empty data that GetEmptyHash gives.
  THashUtils::InvalidHash(hash.HashByteArray);
  EXPECT_TRUE(hash.IsInvalid());
  EXPECT_EQ(hash.ToString(), "");
  THashUtils::GetEmptyHash(THashType::ht_md5, hash.HashByteArray);
  EXPECT_FALSE(hash.IsInvalid());
  EXPECT_EQ(hash.ToString(), kEmptyMD5);
  qor::metadata::TSHA256Hash sha;
  THashUtils::GetEmptyHash(THashType::ht_sha256, sha.HashByteArray);
  EXPECT_EQ(sha.ToString(), kEmptySHA256);
  qor::metadata::TMD5Hash copy;
  // Assign rebuilds a hash from its high and low halves, so the copy compares equal both ways.
  copy.Assign(hash.HashValueHigh(), hash.HashValueLow());
  EXPECT_TRUE(copy.Equals(hash));
  EXPECT_EQ(copy.Compare(hash), 0);
}

TEST(HashUtilsTest, StreamInSmallPiecesAndWithReadLength) {
  std::string data = "abcdefghij";
  auto make_stream = [&data](std::size_t pChunk) {
    // The position lives in a shared_ptr, so it stays in one place even if the callable is copied.
    // pChunk caps each read.
    auto pos = std::make_shared<std::size_t>(0);
    return [&data, pos, pChunk](std::span<std::uint8_t> pBuf) {
      std::size_t n = std::min({pBuf.size(), pChunk, data.size() - *pos});
      std::copy_n(data.data() + *pos, n, pBuf.data());
      *pos += n;
      return qor::platform::Result<std::size_t>(n);
    };
  };
  std::array<std::uint8_t, 16> hash{};
  // With the length argument 3, only abc of the ten available bytes is hashed.
  THashUtils::Calculate(make_stream(100), THashType::ht_md5, 3, hash, 2);
  EXPECT_EQ(THashUtils::ToString(hash), "900150983cd24fb0d6963f7d28e17f72");  // "abc"
  // Without a length, the stream is read to its end and all ten bytes are hashed.
  EXPECT_EQ(TMD5::Calculate(make_stream(100)).ToString(), "a925576942e94b2ef57a066101b48876");
  auto failing = [](std::span<std::uint8_t>) {
    return qor::platform::Result<std::size_t>::failure(5);
  };
  // A reader that fails with code 5 makes Calculate throw EOSError.
  EXPECT_THROW(TMD5::Calculate(failing), qor::EOSError);
}

TEST(HashUtilsTest, PushedPiecesGiveTheDigestOfTheWhole) {
  const std::string data = "abcdefghij";
  auto bytes = [](std::string_view pText) {
    return std::span(reinterpret_cast<const std::uint8_t*>(pText.data()), pText.size());
  };
  qor::metadata::THashStream md5(THashType::ht_md5);
  md5.Add(bytes(std::string_view(data).substr(0, 3)));
  // Adding an empty span leaves the state unchanged. The two pieces then give the same digest as
  // the ten bytes read in one stream above.
  md5.Add({});
  md5.Add(bytes(std::string_view(data).substr(3)));
  EXPECT_EQ(md5.Finish(), "a925576942e94b2ef57a066101b48876");
  // Finish with nothing added gives the digest of empty data.
  EXPECT_EQ(qor::metadata::THashStream(THashType::ht_sha256).Finish(), kEmptySHA256);
  EXPECT_THROW(qor::metadata::THashStream(THashType::ht_unknown), qor::EInvalidArgumentValue);
}

TEST(HashUtilsTest, ReaderWhoIsNotTheOwnerStillGetsTheDigest) {
  // Only the owner may open without access-time updates; others fall back to a plain open.
  TempDir tmp;
  // Others must be able to search the folder for the child to reach the file at all.
  ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
  std::string path = tmp.write("f.txt", "abc");
  ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Only the forked child drops its rights. It sends back a single string, the digest, an
  // exception text or the setuid failure, through the pipe.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    std::string digest = "setuid failed";
    // The gid is set first because a process that is no longer root may not change it afterwards.
    // The new uid is not the root owner of the file.
    if (setgid(65534) == 0 && setuid(65534) == 0) {
      try {
        digest = TMD5::Calculate(path);
      } catch (const std::exception& e) {
        digest = e.what();
      }
    }
    (void)!write(fds[1], digest.data(), digest.size());
    // _exit ends the child without running the exit handlers it copied from the test process.
    _exit(0);
  }
  // The parent's copy of the write end must be closed, or the read loop would never see end of
  // file.
  close(fds[1]);
  std::string digest;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) digest.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(digest, "900150983cd24fb0d6963f7d28e17f72");
}
