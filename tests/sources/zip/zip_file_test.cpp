#include "sources/zip/zip_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>

#include "sysutils/exceptions.hpp"
#include "zip_fixture.hpp"

namespace qor::enumerators::zip_test {
namespace {

using sysutils::TQorFileTime;

std::size_t index_of(IQorZipFile& pZip, const std::string& pName) {
  auto names = pZip.GetFileNames();
  for (std::size_t i = 0; i < names->size(); ++i)
    if ((*names)[i] == pName) return i;
  ADD_FAILURE() << "no entry " << pName;
  return 0;
}

std::string read_all(IReadStream& pStream) {
  std::string text;
  std::uint8_t buffer[7];
  for (;;) {
    auto n = pStream.Read(buffer);
    EXPECT_TRUE(n.ok());
    if (!n.ok() || *n == 0) break;
    text.append(reinterpret_cast<const char*>(buffer), *n);
  }
  return text;
}

// The whole content, or the error that ended the read.
std::pair<std::string, platform::ErrorCode> read_result(IReadStream& pStream) {
  std::string text;
  std::uint8_t buffer[4096];
  for (;;) {
    auto n = pStream.Read(buffer);
    if (!n.ok()) return {text, n.error()};
    if (*n == 0) return {text, platform::kErrorSuccess};
    text.append(reinterpret_cast<const char*>(buffer), *n);
  }
}

platform::ErrorCode error_of(const std::function<void()>& pCall) {
  try {
    pCall();
  } catch (const EOSError& e) {
    return e.error_code();
  }
  return platform::kErrorSuccess;
}

using ZipFileTest = ZipFixture;

TEST_F(ZipFileTest, NameListHasStoredEntriesThenImplicitFolders) {
  add_file("a/b/c.txt", "hello", kTime1);
  add_file("a/d.txt", "d", kTime2);
  add_file("top.txt", "t", kTime1);
  // -D stores no folder entries; the folders come from the names.
  std::string archive = make_zip("t.zip", "-D", "a/b/c.txt top.txt a/d.txt");
  TQorZipFile zip(archive);
  std::vector<std::string> expected = {"a/b/c.txt", "top.txt", "a/d.txt", "a/", "a/b/"};
  EXPECT_EQ(*zip.GetFileNames(), expected);
  EXPECT_EQ(zip.GetItemAttributes(3), 0x10u);
  EXPECT_EQ(zip.GetItemSize(3), 0);
  EXPECT_EQ(zip.GetItemCompressedSize(3), 0);
  EXPECT_EQ(zip.GetItemComment(3), "");
  EXPECT_TRUE(zip.IsItemFolder(4));
  EXPECT_FALSE(zip.IsItemFolder(0));
  EXPECT_TRUE(zip.IsFolder("a/"));  // not stored
  EXPECT_FALSE(zip.IsFolder("top.txt"));
  // An implicit folder is as new as the newest entry below it.
  EXPECT_EQ(zip.GetItemLastChangeDate(3), TQorFileTime::FromUnix(kTime2));
  EXPECT_EQ(zip.GetItemLastChangeDate(4), TQorFileTime::FromUnix(kTime1));
}

TEST_F(ZipFileTest, ExplicitFoldersAreNotImpliedAgain) {
  add_file("a/b/c.txt", "hello", kTime1);
  std::string archive = make_zip("t.zip", "-r", "a");
  TQorZipFile zip(archive);
  std::vector<std::string> expected = {"a/", "a/b/", "a/b/c.txt"};
  EXPECT_EQ(*zip.GetFileNames(), expected);
  EXPECT_TRUE(zip.IsFolder("a/b/"));
  EXPECT_EQ(zip.GetItemAttributes(0) & 0x10u, 0x10u);
}

TEST_F(ZipFileTest, AttributesSizesAndComments) {
  add_file("big.txt", std::string(4000, 'a'), kTime1);
  add_file("small.txt", "x", kTime1);
  std::string archive =
      make_zip("t.zip", "-c", "big.txt small.txt", "UTC", "about big\nabout small\n");
  TQorZipFile zip(archive);
  // Made on Unix: the mode in the high word, mapped as for files on disk.
  EXPECT_EQ(zip.GetItemAttributes(0), 0x20u);
  EXPECT_EQ(zip.GetItemSize(0), 4000);
  EXPECT_GT(zip.GetItemCompressedSize(0), 0);
  EXPECT_LT(zip.GetItemCompressedSize(0), 4000);
  EXPECT_EQ(zip.GetItemComment(0), "about big");
  EXPECT_EQ(zip.GetItemComment(1), "about small");
  EXPECT_THROW(zip.GetItemName(99), EInvalidArgumentValue);
}

TEST_F(ZipFileTest, AllAttributeBitsSetMeanInvalidAttributes) {
  add_file("f.txt", "x", kTime1);
  std::string archive = make_zip("t.zip", "", "f.txt");
  std::size_t central = slurp(archive).find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  patch(archive, central + 38, le32(0xFFFFFFFF));
  TQorZipFile zip(archive);
  EXPECT_EQ(zip.GetItemAttributes(0), 0x80000000u);
}

TEST_F(ZipFileTest, DatesFromExtendedTimestampOrLocalDosTime) {
  add_file("f.txt", "x", kTime1);
  struct {
    const char* zone;
    const char* options;
    std::int64_t expected;
  } cases[] = {
      {"UTC", "", kTime1},         // extended timestamp: exact seconds
      {"UTC", "-X", kTime1 + 1},   // DOS time: 2-second steps, zip rounds up
      {"EST5", "-X", kTime1 + 1},  // DOS time is local time of writer and reader
      {"EST5", "", kTime1},
  };
  int n = 0;
  for (const auto& c : cases) {
    set_time_zone(c.zone);
    std::string archive = make_zip("t" + std::to_string(n++) + ".zip", c.options, "f.txt", c.zone);
    TQorZipFile zip(archive);
    EXPECT_EQ(zip.GetItemLastChangeDate(0), TQorFileTime::FromUnix(c.expected))
        << c.zone << " " << c.options;
  }
}

TEST_F(ZipFileTest, ContentStreams) {
  add_file("a/Data.TXT", "content of data", kTime1);
  add_file("first.bin", "first", kTime1);
  std::string archive = make_zip("t.zip", "-r", "a first.bin");
  TQorZipFile zip(archive);
  auto stream = zip.OpenItemStream("a/data.txt");  // letter case is ignored
  EXPECT_EQ(stream->Size(), 15u);
  EXPECT_EQ(read_all(*stream), "content of data");
  EXPECT_EQ(read_all(*zip.OpenItemStream("")), "content of data");  // first stored file
  try {
    zip.OpenItemStream("a/");
    ADD_FAILURE() << "a folder has no content";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.error_code(), platform::kErrorPathNotFound);
    EXPECT_STREQ(e.what(), "The system cannot find the path specified: a/");
  }
  EXPECT_EQ(error_of([&] { zip.OpenItemStream("missing.txt"); }), platform::kErrorPathNotFound);
}

TEST_F(ZipFileTest, ListingLeavesTheArchiveUntouched) {
  add_file("a/b.txt", "b", kTime1);
  std::string archive = make_zip("t.zip", "-r", "a");
  run_checked("touch -d @" + std::to_string(kTime2) + " " + sh_quote(archive));
  std::string before = slurp(archive);
  {
    TQorZipFile zip(archive);
    zip.GetFileNames();
    zip.OpenItemStream("a/b.txt");
    zip.Dispose();
    zip.GetFileNames();
  }
  EXPECT_EQ(slurp(archive), before);
  auto time = std::filesystem::last_write_time(archive);
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::file_clock::to_sys(time).time_since_epoch())
                     .count();
  EXPECT_EQ(seconds, kTime2);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fTmp.path()))
    ++files;
  EXPECT_EQ(files, 2u);  // src/ and t.zip
}

TEST_F(ZipFileTest, BrokenArchivesRaiseErrorCodes) {
  add_file("f.txt", "x", kTime1);
  std::string good = make_zip("good.zip", "", "f.txt");
  std::string data = slurp(good);
  std::size_t end_record = data.rfind("PK\x05\x06");
  ASSERT_NE(end_record, std::string::npos);

  std::string garbage = fTmp.write("garbage.zip", "this is no archive");
  std::string empty = fTmp.write("empty.zip", "");
  std::string truncated = fTmp.write("truncated.zip", data.substr(0, data.size() / 2));
  std::string bad_count = fTmp.write("count.zip", data);
  patch(bad_count, end_record + 8, std::string("\x05\x00\x05\x00", 4));
  std::string bad_directory = fTmp.write("directory.zip", data);
  patch(bad_directory, data.find("PK\x01\x02") + 28, std::string("\x60\xEA", 2));

  struct {
    std::string path;
    platform::ErrorCode expected;
  } cases[] = {
      {garbage, platform::kErrorInvalidData},
      {empty, platform::kErrorInvalidData},
      {truncated, platform::kErrorInvalidData},
      {bad_count, platform::kErrorSuccess},  // a count that is wrong is no damage
      {bad_directory, platform::kErrorInvalidData},
      {fTmp / "missing.zip", platform::kErrorOpenFailed},
  };
  for (const auto& c : cases) {
    TQorZipFile zip(c.path);
    EXPECT_EQ(error_of([&] { zip.GetFileNames(); }), c.expected) << c.path;
    EXPECT_FALSE(std::filesystem::exists(fTmp / "missing.zip"));  // never created
  }
}

TEST_F(ZipFileTest, BadLocalHeaderOffsetFailsOnReadNotOnListing) {
  add_file("f.txt", "x", kTime1);
  std::string archive = make_zip("t.zip", "-X", "f.txt");
  patch(archive, slurp(archive).find("PK\x01\x02") + 42, le32(99999));
  TQorZipFile zip(archive);
  EXPECT_EQ(zip.GetFileNames()->size(), 1u);
  EXPECT_NE(error_of([&] { zip.OpenItemStream("f.txt"); }), platform::kErrorSuccess);
}

TEST_F(ZipFileTest, EveryStoredNameIsListed) {
  TQorZipFile zip(make_shape("names"));
  // Leading "/" dropped, nameless entries named, ".." kept as stored; folders implied last.
  std::vector<std::string> expected = {"abs/y.txt", "top.txt",     "(no name)/",
                                       "(no name)", "a/../up.txt", "ok.txt",
                                       "abs/",      "a/",          "a/../"};
  EXPECT_EQ(*zip.GetFileNames(), expected);
  EXPECT_EQ(zip.GetChildren(""), (std::vector<std::size_t>{1, 2, 3, 5, 6, 7}));
  EXPECT_EQ(zip.GetChildren("a/"), (std::vector<std::size_t>{8}));
  EXPECT_EQ(zip.GetChildren("a/../"), (std::vector<std::size_t>{4}));
  EXPECT_EQ(zip.GetChildren("nothere/"), std::nullopt);
  EXPECT_TRUE(zip.IsItemFolder(2));
  EXPECT_EQ(read_all(*zip.OpenItemStream(std::size_t{3})), "nameless");
  EXPECT_EQ(read_all(*zip.OpenItemStream("abs/y.txt")), "y");
}

TEST_F(ZipFileTest, CaseTwinsKeepTheirOwnContent) {
  TQorZipFile zip(make_shape("case_twins"));
  // By index each entry is itself; by name the exact one first, then one ignoring case.
  EXPECT_EQ(read_all(*zip.OpenItemStream(std::size_t{0})), "upper");
  EXPECT_EQ(read_all(*zip.OpenItemStream(std::size_t{1})), "lower");
  EXPECT_EQ(read_all(*zip.OpenItemStream("Runtimeconfig.class")), "lower");
  EXPECT_EQ(read_all(*zip.OpenItemStream("d/DUP.txt")), "CAPITAL");
  EXPECT_EQ(read_all(*zip.OpenItemStream("RUNTIMECONFIG.CLASS")), "upper");
  // Folders differing in case are two folders, each with its own entries; a prefix typed in
  // another case finds one of them.
  EXPECT_EQ(zip.GetChildren("d/"), (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(zip.GetChildren("D/"), (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(zip.GetChildren("Dir/"), (std::vector<std::size_t>{4}));
  EXPECT_EQ(zip.GetChildren("dir/"), (std::vector<std::size_t>{5}));
  EXPECT_EQ(zip.GetChildren("")->size(), 5u);  // two classes, d/, Dir/, dir/
}

TEST_F(ZipFileTest, OneBadEntryFailsOnlyItsOwnContent) {
  TQorZipFile zip(make_shape("bad_entries"));
  struct {
    std::string name;
    std::string content;
    platform::ErrorCode error;
  } cases[] = {
      {"good1.txt", "good one", platform::kErrorSuccess},
      {"method99.bin", "", platform::kErrorUnsupportedCompression},
      {"caf\xCE\x98.txt", "latin", platform::kErrorSuccess},  // not UTF-8: read as code page 437
      {"badcrc.txt", "checksum", platform::kErrorInvalidData},
      {"longer.txt", "", platform::kErrorInvalidData},  // declares 5 bytes, inflates to 10,000
      {"shorter.txt", "short", platform::kErrorInvalidData},  // declares 50 bytes, has 5
      {"good2.txt", "good two", platform::kErrorSuccess},
  };
  auto names = zip.GetFileNames();
  ASSERT_EQ(names->size(), std::size(cases));
  for (std::size_t i = 0; i < names->size(); ++i) {
    const std::string& expected_name = cases[i].name;
    EXPECT_EQ((*names)[i], expected_name);
    try {
      auto [content, error] = read_result(*zip.OpenItemStream(i));
      EXPECT_EQ(error, cases[i].error) << expected_name;
      if (!error) {
        EXPECT_EQ(content, cases[i].content) << expected_name;
      }
      // Never more than the declared size plus the one byte that proves the lie.
      EXPECT_LE(content.size(), static_cast<std::size_t>(zip.GetItemSize(i)) + 1) << expected_name;
    } catch (const EOSError& e) {
      EXPECT_EQ(e.error_code(), cases[i].error) << expected_name;
    }
  }
}

TEST_F(ZipFileTest, UnixModesMapToAttributes) {
  TQorZipFile zip(make_shape("unix_modes"));
  std::map<std::string, std::uint32_t> expected = {
      {"bin/", 0x10},      {"bin/tool", 0x20}, {"readonly.txt", 0x21}, {"link", 0x400},
      {"plain.txt", 0x20}, {"dos.txt", 0x21},  {"ntfs.txt", 0x22},
  };
  for (const auto& [name, attributes] : expected)
    EXPECT_EQ(zip.GetItemAttributes(index_of(zip, name)), attributes) << name;
}

TEST_F(ZipFileTest, ModesOfOtherSystemsAndModesWithoutType) {
  TQorZipFile zip(make_shape("modes_elsewhere"));
  std::map<std::string, std::uint32_t> expected = {
      {"wheel.py", 0x20}, {"sub/", 0x10}, {"typeless.txt", 0x21}, {"typeless/", 0x10}};
  for (const auto& [name, attributes] : expected)
    EXPECT_EQ(zip.GetItemAttributes(index_of(zip, name)), attributes) << name;
}

TEST_F(ZipFileTest, TheDirectoryIsReadByItsSizeNotByTheStatedCount) {
  struct {
    std::string shape;
    std::uint64_t entries;
  } cases[] = {
      {"count_wrapped", 65540},  // the 16-bit count says 4
      {"count_ffff", 70},        // 0xFFFF without ZIP64
      {"count_high", 3},         // says 500
  };
  for (const auto& c : cases) {
    TQorZipFile zip(make_shape(c.shape, c.entries));
    ASSERT_EQ(zip.GetItemCount(), c.entries) << c.shape;
    EXPECT_EQ(zip.GetItemName(c.entries - 1),
              "f" + std::string(5 - std::to_string(c.entries - 1).size(), '0') +
                  std::to_string(c.entries - 1) + ".txt");
  }
}

TEST_F(ZipFileTest, DeepNamesKeepOneNamePerFolder) {
  constexpr std::size_t kDepth = 16000;
  TQorZipFile zip(make_shape("deep", kDepth));
  ASSERT_EQ(zip.GetItemCount(), kDepth + 1);
  std::string deepest;
  for (std::size_t i = 0; i < kDepth; ++i) deepest += "a/";
  EXPECT_EQ(zip.GetItemName(0), deepest + "x.txt");
  EXPECT_EQ(zip.GetItemName(1), "a/");
  EXPECT_EQ(zip.GetItemName(kDepth), deepest);
  EXPECT_EQ(zip.GetItemOwnName(0), "x.txt");
  EXPECT_EQ(zip.GetItemChildren(kDepth), std::vector<std::size_t>{0});
  EXPECT_EQ(read_all(*zip.OpenItemStream(deepest + "x.txt")), "deep");
}

TEST_F(ZipFileTest, NamesMetTwiceInAFolderGetTheEntryNumber) {
  TQorZipFile zip(make_shape("twins"));
  std::vector<std::string> expected = {"x.txt",        "x (entry 2) (entry 2).txt",
                                       "(no name)",    "(no name) (entry 4)",
                                       "d/",           "d/in.txt",
                                       "d (entry 7)/", "x (entry 2).txt"};
  EXPECT_EQ(*zip.GetFileNames(), expected);
  EXPECT_EQ(read_all(*zip.OpenItemStream("x (entry 2) (entry 2).txt")), "second");
  EXPECT_EQ(read_all(*zip.OpenItemStream("(no name) (entry 4)")), "nameless");
  EXPECT_EQ(zip.GetChildren("d/"), std::vector<std::size_t>{5});
  EXPECT_EQ(zip.GetItemChildren(6), std::vector<std::size_t>{});
}

TEST_F(ZipFileTest, OverlongFormsAreNoUtf8) {
  // Read as code page 437, as names that are no UTF-8 are: never as a "/" inside the name.
  TQorZipFile zip(make_shape("overlong"));
  EXPECT_EQ(zip.GetItemName(0), "over\u2514\u00BBlong.txt");
}

TEST_F(ZipFileTest, OddDates) {
  TQorZipFile zip(make_shape("odd_dates"));
  EXPECT_EQ(error_of([&] { zip.GetItemLastChangeDate(0); }), platform::kErrorInvalidTime);
  EXPECT_EQ(zip.GetItemLastChangeDate(1),
            TQorFileTime::FromUnix(1709294400));  // the DOS time, 2024-03-01 12:00:00 UTC
}

TEST_F(ZipFileTest, SizesBeyondTheSignedRangeAreClamped) {
  TQorZipFile zip(make_shape("huge_sizes"));
  EXPECT_EQ(zip.GetItemSize(0), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(zip.GetItemSize(1), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(zip.GetItemSize(2), 4);
}

TEST_F(ZipFileTest, ImpossibleDosDatesAreInvalidTimes) {
  TQorZipFile zip(make_shape("bad_dates"));
  EXPECT_EQ(error_of([&] { zip.GetItemLastChangeDate(0); }), platform::kErrorInvalidTime);
  EXPECT_EQ(error_of([&] { zip.GetItemLastChangeDate(1); }), platform::kErrorInvalidTime);
  EXPECT_EQ(zip.GetItemLastChangeDate(2),
            TQorFileTime::FromUnix(1709294400));  // 2024-03-01 12:00:00 UTC
  EXPECT_EQ(zip.GetFileNames()->size(), 3u);
}

TEST_F(ZipFileTest, OtherMethodsAreReadThroughLibzip) {
  add_file("b.txt", "hello bzip2 world", kTime1);
  TQorZipFile zip(make_zip("bz2.zip", "-Z bzip2", "b.txt"));
  EXPECT_EQ(read_all(*zip.OpenItemStream("b.txt")), "hello bzip2 world");
}

TEST_F(ZipFileTest, ProgramInFrontOfTheArchiveIsSkipped) {
  add_file("f.txt", "inside", kTime1);
  std::string plain = make_zip("plain.zip", "", "f.txt");
  std::string self_extracting = fTmp.write("sfx.zip", std::string(4096, '\x7f') + slurp(plain));
  TQorZipFile zip(self_extracting);
  EXPECT_EQ(*zip.GetFileNames(), std::vector<std::string>{"f.txt"});
  EXPECT_EQ(read_all(*zip.OpenItemStream("f.txt")), "inside");
}

}  // namespace
}  // namespace qor::enumerators::zip_test
