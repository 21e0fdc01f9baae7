/*
 * Checks TPath::MakeCanonic, which makes a path absolute against a base folder or the current
 * folder, and TPath::IsUrl. The tests use a fixed base, a temp tree with a symbolic link and a
 * changed working folder.
 */
#include "app/path.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.hpp"

namespace qor::app {
namespace {

TEST(TPathTest, MakeCanonicAgainstBaseFolder) {
  struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"sub", "/base/dir/sub"},
      {"./sub/../other", "/base/dir/other"},
      {"..", "/base"},
      {"../../../..", "/"},
      {".", "/base/dir"},
      {"", "/base/dir"},
      {"sub/", "/base/dir/sub/"},
      {"/abs//x/./y/../z", "/abs/x/z"},
      {"/", "/"},
      {"/..", "/"},
      {"/a/b/", "/a/b/"},
      {"archive.zip/docs/../old", "/base/dir/archive.zip/old"},
      {"name with blank;x", "/base/dir/name with blank;x"},
      {"*.txt", "/base/dir/*.txt"},
      {"https://host/a/./b/../c", "https://host/a/c"},
      {"https://host/a/b/", "https://host/a/b/"},
      {"https://host", "https://host"},
      {"dav://host/..", "dav://host/"},
  };
  // Dot segments collapse as text. ".." never climbs above "/" or a URL's host, repeated slashes
  // merge and a trailing slash stays. Other characters pass unchanged, archive names and wildcards
  // included.
  for (const auto& c : cases)
    EXPECT_EQ(TPath::MakeCanonic(c.path, "/base/dir"), c.expected) << c.path;
}

TEST(TPathTest, KeepsInvalidUtf8Bytes) {
  std::string name = "bad\xff\xfe";
  EXPECT_EQ(TPath::MakeCanonic(name, "/b"), "/b/" + name);
}

TEST(TPathTest, DoesNotResolveSymbolicLinks) {
  travanel_test::TempDir tmp;
  tmp.mkdir("real/inner");
  ASSERT_EQ(symlink((tmp / "real/inner").c_str(), (tmp / "link").c_str()), 0);
  // link/.. gives the temp folder, not real, so links are not followed.
  EXPECT_EQ(TPath::MakeCanonic(tmp / "link/.."), tmp.path());
}

TEST(TPathTest, RelativeToCurrentFolder) {
  travanel_test::TempDir tmp;
  tmp.mkdir("x");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir((tmp / "x").c_str()), 0);
  std::string canonic = TPath::MakeCanonic("../y");
  // The working folder is restored before the check, so a failing comparison does not leave later
  // tests in x.
  ASSERT_EQ(chdir(old), 0);
  // The temp folder itself may sit below a link (as /tmp can); compare what getcwd sees.
  char real[4096];
  ASSERT_NE(realpath(tmp.path().c_str(), real), nullptr);
  EXPECT_EQ(canonic, std::string(real) + "/y");
}

TEST(TPathTest, IsUrl) {
  // A URL needs a non-empty scheme, which may contain '+', directly before "://" at the start.
  EXPECT_TRUE(TPath::IsUrl("http://x/y"));
  EXPECT_TRUE(TPath::IsUrl("webdav+s://x"));
  EXPECT_FALSE(TPath::IsUrl("/a/http://x"));
  EXPECT_FALSE(TPath::IsUrl("://x"));
  EXPECT_FALSE(TPath::IsUrl("plain"));
}

}  // namespace
}  // namespace qor::app
