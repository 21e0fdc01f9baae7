#pragma once
// Archives for the ZIP tests, built at run time with the zip command from a fixture tree with
// fixed file times and modes, or written header by header (odd shapes from the wild) by
// tests/fixtures/zip/make_zip.py.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace qor::enumerators::zip_test {

using travanel_test::run_shell;
using travanel_test::sh_quote;
using travanel_test::TempDir;

// 2021-03-04 05:06:07 UTC; as DOS time 05:06:08 (zip rounds odd seconds up).
inline constexpr std::int64_t kTime1 = 1614834367;
// 2022-07-08 09:10:11 UTC.
inline constexpr std::int64_t kTime2 = 1657271411;

// Pins the reader's local time zone (DOS times are local).
inline void set_time_zone(const char* pZone) {
  ::setenv("TZ", pZone, 1);
  ::tzset();
}

class ZipFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    fSavedZone = zone ? std::optional<std::string>(zone) : std::nullopt;
    set_time_zone("UTC");
  }
  void TearDown() override {
    if (fSavedZone)
      ::setenv("TZ", fSavedZone->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

  // Writes a file below src/ with a fixed time (Unix seconds) and mode 644.
  void add_file(const std::string& pRelative, const std::string& pContent, std::int64_t pTime) {
    std::string path = fTmp.write("src/" + pRelative, pContent);
    run_checked("chmod 644 " + sh_quote(path) + " && touch -d @" + std::to_string(pTime) + " " +
                sh_quote(path));
  }
  void set_folder_time(const std::string& pRelative, std::int64_t pTime) {
    run_checked("touch -d @" + std::to_string(pTime) + " " + sh_quote(fTmp / ("src/" + pRelative)));
  }
  // Runs zip in src/ with the given options and names; returns the archive path.
  std::string make_zip(const std::string& pName, const std::string& pOptions,
                       const std::string& pNames, const std::string& pZone = "UTC",
                       const std::string& pStdin = "") {
    std::string archive = fTmp / pName;
    std::string command = "cd " + sh_quote(fTmp / "src") + " && " +
                          (pStdin.empty() ? "" : "printf " + sh_quote(pStdin) + " | ") +
                          "TZ=" + pZone + " zip -q " + pOptions + " " + sh_quote(archive) + " " +
                          pNames;
    run_checked(command);
    return archive;
  }
  // An archive of one of make_zip.py's shapes; returns its path.
  std::string make_shape(const std::string& pShape, std::uint64_t pCount = 0) {
    std::string archive = fTmp / (pShape + ".zip");
    EXPECT_EQ(travanel_test::write_zip_shape(archive, pShape, pCount), 0) << pShape;
    return archive;
  }
  void run_checked(const std::string& pCommand) {
    auto result = run_shell(pCommand);
    ASSERT_EQ(result.exit_code, 0) << pCommand << "\n" << result.err;
  }
  // Overwrites bytes of a file in place.
  static void patch(const std::string& pPath, std::size_t pOffset, const std::string& pBytes) {
    std::fstream file(pPath, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(pOffset));
    file.write(pBytes.data(), static_cast<std::streamsize>(pBytes.size()));
  }
  static std::string slurp(const std::string& pPath) {
    std::ifstream in(pPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string le32(std::uint32_t pValue) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((pValue >> (8 * i)) & 0xFF);
    return bytes;
  }

  TempDir fTmp;
  std::optional<std::string> fSavedZone;
};

}  // namespace qor::enumerators::zip_test
