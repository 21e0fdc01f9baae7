/*
 * Tests TShellLink, which parses the binary shell link format: header, target ID list, link info
 * block and string data, built byte by byte with shell_link_builder. Parse returns either a record
 * with the target, ID list path, working directory and flags, or kErrorInvalidData. ReadTarget
 * does the same from a file, and SetRunAsAdministrator sets one flag bit in place.
 */
#include "metadata/shell_link.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "sysutils/exceptions.hpp"
#include "metadata/shell_link_builder.hpp"
#include "support/test_support.hpp"

using qor::metadata::TShellLink;
using namespace travanel_test;

namespace {

// These header flags say which optional sections follow. Each set flag must be matched by its
// section in the order concat joins them.
constexpr std::uint32_t kIdList = TShellLink::kHasLinkTargetIDList;
constexpr std::uint32_t kInfo = TShellLink::kHasLinkInfo;
constexpr std::uint32_t kWorkDir = TShellLink::kHasWorkingDir;
constexpr std::uint32_t kUnicode = TShellLink::kIsUnicode;

// Every section the tests read is here: an ID list and a link info block naming the same file,
// plus a working directory string.
Bytes full_link() {
  return concat({link_header(kIdList | kInfo | kWorkDir | kUnicode),
                 id_list("C:\\", {"Windows", "notepad.exe"}), link_info("C:\\Windows\\notepad.exe"),
                 string_data("C:\\Windows")});
}

// Reads the whole file, so the bytes before and after an in-place edit can be compared.
Bytes slurp(const std::string& pPath) {
  std::ifstream in(pPath, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string write_bytes(const TempDir& pTmp, const std::string& pName, const Bytes& pData) {
  return pTmp.write(pName, std::string(pData.begin(), pData.end()));
}

}  // namespace

TEST(ShellLinkTest, TargetFromLinkInfoAndIdList) {
  struct {
    const char* what;
    Bytes data;
    const char* target;
    const char* id_list_path;
  } cases[] = {
      {"both", full_link(), "C:\\Windows\\notepad.exe", "C:\\Windows\\notepad.exe"},
      {"id list only",
       concat({link_header(kIdList | kUnicode), id_list("D:\\", {"My Folder", "long name.txt"})}),
       "D:\\My Folder\\long name.txt", "D:\\My Folder\\long name.txt"},
      {"network share",
       concat({link_header(kInfo), link_info("", "\\\\srv\\share", "docs\\a.txt")}),
       "\\\\srv\\share\\docs\\a.txt", ""},
      {"nothing to point at", concat({link_header(0)}), "", ""},
  };
  // TargetPath comes from whichever section is present. From the ID list the long names are used,
  // not SHORT~1.TXT, and a share is joined to its suffix with a backslash. A header with no flags
  // parses with both paths empty.
  for (const auto& c : cases) {
    auto info = TShellLink::Parse(c.data);
    ASSERT_TRUE(info) << c.what;
    EXPECT_EQ(info->TargetPath, c.target) << c.what;
    EXPECT_EQ(info->IdListPath, c.id_list_path) << c.what;
  }
  auto info = TShellLink::Parse(full_link());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->WorkingDir, "C:\\Windows");
  EXPECT_EQ(info->LocalBasePath, "C:\\Windows\\notepad.exe");
}

TEST(ShellLinkTest, GarbageIsAnErrorNotACrash) {
  Bytes valid = full_link();
  Bytes header_only = link_header(kIdList | kInfo);
  // bad_size changes the header size field away from 0x4C.
  Bytes bad_size = valid;
  bad_size[0] = 0x4D;
  Bytes huge_id_list = valid;
  // This sets the ID list length, stored right after the 0x4C-byte header, to 0xFFFF, far past the
  // end of the data.
  huge_id_list[0x4C] = 0xFF, huge_id_list[0x4D] = 0xFF;
  Bytes noise(300);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // Empty input, ten zero bytes, a header whose flags promise missing sections, and noise all give
  // kErrorInvalidData instead of a partial record.
  for (const Bytes& data : {Bytes{}, Bytes(10, 0), header_only, bad_size, huge_id_list, noise}) {
    auto info = TShellLink::Parse(data);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error(), qor::platform::kErrorInvalidData);
  }
  // Every prefix and every single-byte change must parse or fail cleanly.
  for (std::size_t n = 0; n < valid.size(); ++n)
    (void)TShellLink::Parse(std::span(valid.data(), n));
  // Every truncation and every one-byte change to 0x00, 0x7F, 0x80 or 0xFF is parsed with its
  // result ignored. Parse only has to return without a crash.
  for (std::size_t i = 0; i < valid.size(); ++i) {
    for (std::uint8_t v : {0x00, 0x7F, 0x80, 0xFF}) {
      Bytes changed = valid;
      changed[i] = v;
      (void)TShellLink::Parse(changed);
    }
  }
}

TEST(ShellLinkTest, ReadTargetFromFile) {
  TempDir tmp;
  // ReadTarget yields the same TargetPath that Parse gives for the file's bytes.
  EXPECT_EQ(*TShellLink::ReadTarget(write_bytes(tmp, "a.lnk", full_link())),
            "C:\\Windows\\notepad.exe");
  EXPECT_EQ(TShellLink::ReadTarget(tmp.write("b.lnk", "not a link")).error(),
            qor::platform::kErrorInvalidData);
  // A missing file reports the open error code 2, not kErrorInvalidData.
  EXPECT_EQ(TShellLink::ReadTarget(tmp / "missing.lnk").error(), 2u);
}

TEST(ShellLinkTest, SetRunAsAdministratorChangesOnlyTheFlag) {
  TempDir tmp;
  Bytes before = full_link();
  std::string path = write_bytes(tmp, "app.lnk", before);
  TShellLink::SetRunAsAdministrator(path);
  Bytes after = slurp(path);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    // The run-as flag is bit 0x20 of the second byte of the flags field. So exactly one byte
    // changes and the file keeps its size.
    if (i == TShellLink::kLinkFlagsOffset + 1)
      EXPECT_EQ(after[i], before[i] | 0x20) << i;
    else
      EXPECT_EQ(after[i], before[i]) << i;
  }
  auto info = TShellLink::Parse(after);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->LinkFlags & TShellLink::kRunAsUser);
  // Setting it again changes nothing.
  TShellLink::SetRunAsAdministrator(path);
  EXPECT_EQ(slurp(path), after);
}

TEST(ShellLinkTest, SetRunAsAdministratorRefusesNonLinks) {
  TempDir tmp;
  std::string text = tmp.write("readme.lnk", "plain text, no shell link at all........");
  struct {
    std::string path;
    std::uint32_t code;
  } cases[] = {{text, 13}, {tmp / "missing.lnk", 2}};
  for (const auto& c : cases) {
    try {
      TShellLink::SetRunAsAdministrator(c.path);
      FAIL() << c.path;
    } catch (const qor::EOSError& e) {
      EXPECT_EQ(e.error_code(), c.code);
      EXPECT_NE(e.message().find(c.path), std::string::npos);
    }
  }
  const std::string kept = "plain text, no shell link at all........";
  // The refused file must still hold exactly its old bytes.
  EXPECT_EQ(slurp(text), Bytes(kept.begin(), kept.end()));
}
