/*
 * Tests how links are resolved. Symbolic links are resolved by their reparse tag and stored text,
 * shell link files by the target path written inside them. It also covers what each function
 * returns for plain files, folders, dangling links, bad .lnk content and missing paths. A second
 * test checks that ResolveLinkTarget keeps serving a cached answer while the cache is requested.
 */
#include "metadata/link_target.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "metadata/shell_link.hpp"
#include "metadata/shell_link_builder.hpp"
#include "support/test_support.hpp"

using namespace qor::metadata;
using travanel_test::TempDir;

TEST(LinkTargetTest, TagsTargetsAndEffectivePaths) {
  TempDir tmp;
  std::string file = tmp.write("dir/file.txt", "x");
  std::string folder = tmp / "dir";
  ASSERT_EQ(symlink(file.c_str(), (tmp / "abs").c_str()), 0);
  ASSERT_EQ(symlink("../dir/./file.txt", (tmp / "dir/rel").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (tmp / "dangling").c_str()), 0);
  // folderlink/ with a trailing slash still reports the link's own tag, and its effective path is
  // the folder without a slash.
  ASSERT_EQ(symlink("dir", (tmp / "folderlink").c_str()), 0);
  auto link = travanel_test::concat({travanel_test::link_header(TShellLink::kHasLinkInfo),
                                     travanel_test::link_info("C:\\Tools\\app.exe")});
  // The upper-case .LNK suffix is still read as a shell link, while fake.lnk holds plain text and
  // yields kErrorInvalidData with no target.
  std::string lnk = tmp.write("App.LNK", std::string(link.begin(), link.end()));
  std::string fake_lnk = tmp.write("fake.lnk", "no link");

  struct {
    std::string path;
    std::uint32_t tag;
    std::string target;
    std::uint32_t error;
    std::string effective;
  } cases[] = {
      {file, 0, "", kErrorNotAReparsePoint, file},
      {folder + "/", 0, "", kErrorNotAReparsePoint, folder + "/"},
      {tmp / "abs", kReparseTagSymlink, file, 0, file},
      {tmp / "dir/rel", kReparseTagSymlink, "../dir/./file.txt", 0, file},
      {tmp / "dangling", kReparseTagSymlink, "nowhere", 0, tmp / "nowhere"},
      {tmp / "folderlink/", kReparseTagSymlink, "dir", 0, folder},
      {lnk, 0, "C:\\Tools\\app.exe", 0, "C:\\Tools\\app.exe"},
      {fake_lnk, 0, "", qor::platform::kErrorInvalidData, fake_lnk},
      {tmp / "missing", 0, "", 2, tmp / "missing"},
  };
  // Plain items report kErrorNotAReparsePoint and keep their own path as the effective path. A
  // symbolic link reports its stored text as written, while the effective path is made absolute
  // and normalised. So ../dir/./file.txt inside dir gives the file itself, and a dangling link
  // gives tmp/nowhere.
  for (const auto& c : cases) {
    EXPECT_EQ(GetReparseTag(c.path), c.tag) << c.path;
    // The second argument allows reading shell links, and the third, false here, turns the cache
    // off so each row reads the file fresh.
    auto resolved = ResolveLinkTarget(c.path, true, false);
    EXPECT_EQ(resolved.Destination, c.target) << c.path;
    EXPECT_EQ(resolved.ErrorCode, c.error) << c.path;
    EXPECT_EQ(GetLinkTarget(c.path), c.target) << c.path;
    EXPECT_EQ(GetEffectiveFullPath(c.path), c.effective) << c.path;
  }
  // Shell links are read only when asked for.
  EXPECT_EQ(ResolveLinkTarget(lnk, false, false).Destination, "");
}

TEST(LinkTargetTest, CachedAnswerIsKept) {
  TempDir tmp;
  std::string link = tmp / "link";
  ASSERT_EQ(symlink("first", link.c_str()), 0);
  EXPECT_EQ(ResolveLinkTarget(link, true, true).Destination, "first");
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink("second", link.c_str()), 0);
  // With the cache on, the first answer is returned even after the link changes. Only the call
  // without the cache sees second.
  EXPECT_EQ(ResolveLinkTarget(link, true, true).Destination, "first");
  EXPECT_EQ(ResolveLinkTarget(link, true, false).Destination, "second");
}
