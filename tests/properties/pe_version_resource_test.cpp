/*
 * Tests how version resources are read from PE files. ReadPeVersionResource takes either the file
 * bytes or a reader callback with the file size and an optional fault text. It gives the fixed
 * version and the string table when it finds them. TVersion turns that result into version info
 * and display texts, and it can answer from a per-file cache. Every test here reads one sample DLL
 * and damages copies of its bytes.
 */
#include "properties/pe_version_resource.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "properties/version.hpp"
#include "support/test_support.hpp"

namespace qor::properties {
namespace {

const std::string kSample = std::string(TRAVANEL_FIXTURES) + "/pe/sample.dll";

// Reads the whole sample. A missing file gives an empty vector, which the first test's size check
// catches.
std::vector<std::uint8_t> sample_bytes() {
  std::ifstream in(kSample, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PeVersionResourceTest, ReadsFixedInfoAndStrings) {
  auto bytes = sample_bytes();
  ASSERT_GT(bytes.size(), 1000u);
  auto r = ReadPeVersionResource(bytes);
  // String lookups ignore case, so companyname finds CompanyName, and a missing name gives an
  // empty text.
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->FixedFileVersion(), "1.2.3.4");
  EXPECT_EQ(r->String("companyname"), "Example Corp");
  EXPECT_EQ(r->String("FileDescription"), "Sample library");
  EXPECT_EQ(r->String("Missing"), "");
  // ToVersionInfo takes the file version from the fixed version rather than from the string
  // table's text.
  auto info = TVersion::ToVersionInfo(*r);
  EXPECT_EQ(info.FileVersion, "1.2.3.4");  // "1, 2, 3, 4" in the string table
  EXPECT_EQ(info.ProductVersion, "5.6");
  EXPECT_EQ(info.FileFunction, "DLL");
  EXPECT_TRUE(info.PreRelease);
  EXPECT_FALSE(info.DebugBuild);
}

// Blanks that pad a text are no part of it.
TEST(PeVersionResourceTest, TextsAreTrimmed) {
  auto bytes = sample_bytes();
  // The UTF-16LE bytes of Corp. at[6] is the low byte of p, so the name now ends in a blank that
  // must be trimmed.
  const std::uint8_t corp[] = {'C', 0, 'o', 0, 'r', 0, 'p', 0};
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(corp), std::end(corp));
  ASSERT_NE(at, bytes.end());
  at[6] = ' ';  // "Example Cor "
  auto r = ReadPeVersionResource(bytes);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->String("CompanyName"), "Example Cor");
}

TEST(PeVersionResourceTest, VersionTextsAndCache) {
  travanel_test::TempDir tmp;
  auto bytes = sample_bytes();
  std::string copy = tmp.write("lib.dll", std::string(bytes.begin(), bytes.end()));
  // The last argument selects the cached answer: with true, the first call reads the file and
  // stores its version.
  EXPECT_EQ(TVersion::GetVersionText(TFileInfoKey::fiFileVersion, copy, false, true), "1.2.3.4");
  // fiVersionAll gives the product version followed by the file version in brackets.
  EXPECT_EQ(TVersion::GetVersionText(TFileInfoKey::fiVersionAll, copy, false, false),
            "5.6 (1.2.3.4)");
  EXPECT_EQ(TVersion::GetVersionText(TFileInfoKey::fiProductName, copy, false, false), "Sample");
  std::string all = TVersion::GetVersionText(TFileInfoKey::fiAll, copy, false, false);
  // fiAll lists each entry as name, equals sign, a blank, the value and CRLF. 27 is the length of
  // the first entry with its CRLF, and the last entry has no line end.
  EXPECT_EQ(all.substr(0, 27), "CompanyName= Example Corp\r\n");
  EXPECT_EQ(all.substr(all.size() - 15), "InfoInferred= 0");
  // The cached answer stays when the file changes.
  tmp.write("lib.dll", "not a PE file");
  // After the file is overwritten, true still gives the stored answer, while false reads the file
  // again and finds no version. A missing file gives an empty text.
  EXPECT_EQ(TVersion::GetVersionText(TFileInfoKey::fiFileVersion, copy, false, true), "1.2.3.4");
  EXPECT_EQ(TVersion::GetVersionText(TFileInfoKey::fiFileVersion, copy, false, false), "");
  EXPECT_EQ(TVersion::GetVersionText(TFileInfoKey::fiFileVersion, tmp / "none", false, false), "");
}

TEST(PeVersionResourceTest, FileFunctionTexts) {
  struct {
    std::uint32_t fType, fSubtype;
    const char* fText;
  } const cases[] = {{0, 0, "Unknown"},
                     {1, 0, "Application"},
                     {3, 10, "Communications Driver"},
                     {3, 11, ""},
                     {4, 3, "Truetype Font"},
                     {5, 0x1A, "Virtual Defice Identifier = 0000001A"},
                     {7, 0, "Static-link Library"},
                     {6, 0, ""}};
  // Type 3 with an unknown subtype gives an empty text, and so does type 6. Type 5 shows its
  // subtype as eight hex digits.
  for (const auto& c : cases)
    EXPECT_EQ(TVersion::FileFunctionText(c.fType, c.fSubtype), c.fText) << c.fType;
}

// Every truncation and a flipped byte at every position: no crash, no read outside the data.
TEST(PeVersionResourceTest, DamagedFilesNeverCrash) {
  auto bytes = sample_bytes();
  // Every seventh length is tried, from empty up to just short of the whole file.
  for (std::size_t n = 0; n < bytes.size(); n += 7) {
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
    (void)ReadPeVersionResource(cut);
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto damaged = bytes;
    // Each byte is flipped and then set to 0x7F, so every position is damaged two ways.
    damaged[i] ^= 0xFF;
    (void)ReadPeVersionResource(damaged);
    damaged[i] = 0x7F;
    (void)ReadPeVersionResource(damaged);
  }
  const std::vector<std::uint8_t> tiny[] = {{}, {'M', 'Z'}, std::vector<std::uint8_t>(64, 0)};
  // An empty file, a bare MZ and 64 zero bytes all have no version.
  for (const auto& t : tiny) EXPECT_FALSE(ReadPeVersionResource(t).has_value());
}

// What was wrong is said for a file that claims to be a PE file, not for any other file.
TEST(PeVersionResourceTest, FaultsOfDamagedFiles) {
  const auto bytes = sample_bytes();
  auto read = [](const std::vector<std::uint8_t>& pFile, std::string& pFault) {
    return ReadPeVersionResource(
        [&pFile](std::uint64_t pOffset, std::size_t pLength, std::uint8_t* pBuffer) {
          // The offset is checked first, so the subtraction cannot wrap; a read past the end
          // returns false.
          if (pOffset > pFile.size() || pLength > pFile.size() - pOffset) return false;
          std::copy_n(pFile.begin() + static_cast<long>(pOffset), pLength, pBuffer);
          return true;
        },
        pFile.size(), &pFault);
  };
  auto with = [&](std::size_t pAt, std::uint8_t pByte) {
    auto b = bytes;
    b[pAt] = pByte;
    return b;
  };
  // The PE header offset stored in the DOS header at 0x3C; only its low two bytes are read.
  const std::size_t pe = bytes[0x3C] | (bytes[0x3D] << 8);
  struct {
    const char* fName;
    std::vector<std::uint8_t> fFile;
    const char* fFault;  // "" when the file is simply without a version; "*": any fault
  } const cases[] = {
      {"sound", bytes, ""},
      {"no executable", {'h', 'e', 'l', 'l', 'o'}, ""},
      {"stub", {'M', 'Z', 'x'}, "the DOS header is truncated"},
      {"DOS program", with(pe, 'X'), ""},
      {"no sections", with(pe + 6, 0), "the section count is out of range"},
      {"cut after the headers", {bytes.begin(), bytes.begin() + 0x200}, "*"},
  };
  for (const auto& c : cases) {
    std::string fault;
    auto r = read(c.fFile, fault);
    // Only the sound file gives a version. For the others the fault text is compared exactly, or
    // for * it just has to be non-empty.
    EXPECT_EQ(r.has_value(), std::string(c.fName) == "sound") << c.fName;
    if (std::string(c.fFault) == "*")
      EXPECT_FALSE(fault.empty()) << c.fName;
    else
      EXPECT_EQ(fault, c.fFault) << c.fName;
  }
}

TEST(PeVersionResourceTest, MalformedVersionBlocks) {
  // wLength 0, a length beyond the data, a wrong key.
  const std::vector<std::uint8_t> cases[] = {
      {0, 0, 0, 0, 0, 0},
      {0xFF, 0x7F, 0, 0, 0, 0, 'V', 0},
      {8, 0, 0, 0, 0, 0, 'X', 0},
  };
  // ParseVersionInfo takes a version block on its own, and each malformed block gives nothing.
  for (const auto& c : cases) EXPECT_FALSE(ParseVersionInfo(c).has_value());
}

}  // namespace
}  // namespace qor::properties
