/*
 * Tests the NT API folder enumerator against real trees built in a temporary folder. Each test
 * builds files, links, hard links or permissions, gets an enumerator from the nt helper or from
 * CreateForObject, and checks what Next and the getters report. Most levels are gathered by
 * read_level into a map keyed by name, so the order in which Next yields items does not matter.
 * Errors arrive as EOSError thrown from Next or CreateForObject rather than from the constructor;
 * an empty path is the exception and is refused at construction.
 */
#include "sources/folders/nt_api_enumerator.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include "sysutils/exceptions.hpp"
#include "sources/folders/file_system_enumerator.hpp"
#include "sources/folders/fs_fixture.hpp"

using namespace qor::enumerators;
using qor::EOSError;
using qor::metadata::FromViewType;
using qor::metadata::TViewType;
using travanel_test::legacy;
using travanel_test::nt;
using travanel_test::read_level;
using travanel_test::TempDir;

namespace {}  // namespace

TEST(NTApiEnumerator, MixedFolderAttributesSizesAndDates) {
  TempDir tmp;
  travanel_test::make_mixed_folder(tmp, "m");
  auto e = nt(tmp / "m");
  auto items = read_level(*e);
  // Expected values per name: ro.txt's size 9 is the length of "read only", and both links report
  // size 0 while dirlink still counts as a folder.
  struct {
    const char* name;
    const char* letters;
    std::int64_t size;
    bool folder;
  } cases[] = {{"a.txt", "A", 5000, false}, {".hidden", "HA", 1, false}, {"empty", "A", 0, false},
               {"ro.txt", "RA", 9, false},  {"sub", "D", 0, true},       {"link", "L", 0, false},
               {"dirlink", "DL", 0, true},  {"fifo", "S", 0, false}};
  // Nine items: the eight cases plus sparse.bin, checked at the end because its sparse bit depends
  // on the file system; sub/inner.txt lies one level down and is not counted.
  ASSERT_EQ(items.size(), 9u);
  for (const auto& c : cases) {
    ASSERT_TRUE(items.count(c.name)) << c.name;
    const auto& v = items[c.name];
    EXPECT_EQ(AttributesToLetters(v.attributes), c.letters) << c.name;
    EXPECT_EQ(v.size, c.size) << c.name;
    EXPECT_EQ(v.folder, c.folder) << c.name;
    // set_times gave every item, links included, the same second time, since AT_SYMLINK_NOFOLLOW
    // sets a link's own times rather than its target's.
    EXPECT_EQ(v.change, qor::sysutils::TQorFileTime::FromUnix(1500000000).fValue) << c.name;
    // Following a link to learn its target's type reads the link, which counts as an access.
    if (!(v.attributes & kFileAttributeReparsePoint)) {
      EXPECT_EQ(v.access, qor::sysutils::TQorFileTime::FromUnix(1600000000).fValue) << c.name;
    }
    // Items directly inside the enumerated folder are at relative level 1.
    EXPECT_EQ(v.dir_level, 1) << c.name;
  }
  // Folders, and links that lead to folders, get a trailing slash on their full path; files do
  // not.
  EXPECT_EQ(items["sub"].full_path, tmp / "m/sub/");
  EXPECT_EQ(items["dirlink"].full_path, tmp / "m/dirlink/");
  EXPECT_EQ(items["a.txt"].full_path, tmp / "m/a.txt");
  EXPECT_EQ(items["a.txt"].folder_path, tmp / "m/");
  // Folders and links report no allocation, whatever their target occupies.
  EXPECT_EQ(items["sub"].allocated, 0);
  EXPECT_EQ(items["link"].allocated, 0);
  struct stat st {};
  lstat((tmp / "m/a.txt").c_str(), &st);
  // A regular file's allocation is lstat's count of 512-byte blocks; for example, 5000 bytes on a
  // file system with 4096-byte blocks take 16 blocks, which is 8192 bytes.
  EXPECT_EQ(items["a.txt"].allocated, st.st_blocks * 512);
  // A sparse file that occupies less than its size, unless the file system fills it.
  lstat((tmp / "m/sparse.bin").c_str(), &st);
  // The sparse bit must be set exactly when the allocated bytes fall below the 1 MiB size that
  // ftruncate gave the file.
  EXPECT_EQ((items["sparse.bin"].attributes & kFileAttributeSparseFile) != 0,
            st.st_blocks * 512 < (1 << 20));
}

// File and folder links carry the same tag, read as a plain 64-bit column, and a regular file
// reports 0.
TEST(NTApiEnumerator, ReparseTagOfLinks) {
  TempDir tmp;
  travanel_test::make_mixed_folder(tmp, "m");
  auto e = nt(tmp / "m");
  std::map<std::string, std::int64_t> tags;
  while (e->Next()) tags[e->GetObjectName()] = e->GetPlainValue(ReparsePointTagColumn);
  EXPECT_EQ(tags["link"], 0xA000000CLL);
  EXPECT_EQ(tags["dirlink"], 0xA000000CLL);
  EXPECT_EQ(tags["a.txt"], 0);
}

// An empty folder keeps returning false. A level that has run out starts over on the next Next, so
// two full readings give the same map.
TEST(NTApiEnumerator, EmptyFolderAndRewalk) {
  TempDir tmp;
  tmp.mkdir("empty");
  auto e = nt(tmp / "empty");
  EXPECT_FALSE(e->Next());
  EXPECT_FALSE(e->Next());
  tmp.write("full/x", "1");
  tmp.write("full/y", "2");
  auto f = nt(tmp / "full/");
  auto first = read_level(*f);
  auto second = read_level(*f);  // starts again after Next returned false
  EXPECT_EQ(first.size(), 2u);
  EXPECT_EQ(first, second);
  // After one step, Reset must restart the level, so the next reading sees both items and not just
  // the one left.
  f->Next();
  f->Reset();
  EXPECT_EQ(read_level(*f), first);
}

// A missing folder, a missing intermediate folder and a file used as a folder all fail on the
// first Next with code 3. The message ends with the path exactly as it was given.
TEST(NTApiEnumerator, MissingFolderAndFileAreError3) {
  TempDir tmp;
  tmp.write("file.txt", "x");
  for (std::string path : {tmp / "nope", tmp / "nope/deeper/", tmp / "file.txt/"}) {
    auto e = nt(path);
    try {
      e->Next();
      FAIL() << path;
    } catch (const EOSError& err) {
      EXPECT_EQ(err.error_code(), 3u) << path;
      EXPECT_EQ(err.message(), "The system cannot find the path specified: " + path);
    }
  }
}

TEST(NTApiEnumerator, VanishedChildFolder) {
  TempDir tmp;
  tmp.mkdir("root/gone");
  // Read ahead, the folder may have been read before it went.
  travanel_test::ReadAheadSwitch read_ahead(false);
  auto root = nt(tmp / "root");
  ASSERT_TRUE(root->Next());
  auto child = root->GetChildHierarchicalEnumerator();
  ASSERT_TRUE(child);
  // The folder is removed after its child enumerator exists but before that enumerator's first
  // Next, so it is opened on a missing path.
  rmdir((tmp / "root/gone").c_str());
  try {
    child->Next();
    FAIL();
  } catch (const EOSError& err) {
    EXPECT_EQ(err.error_code(), 3u);
    // The message names the path with a trailing slash added to the folder's name.
    EXPECT_NE(err.message().find(tmp / "root/gone/"), std::string::npos);
  }
}

TEST(NTApiEnumerator, PermissionDeniedFolderAsUnprivilegedUser) {
  TempDir tmp;
  std::string locked = tmp.mkdir("locked");
  tmp.write("locked/secret", "s");
  // The temporary root is made traversable so the unprivileged child can reach locked, whose mode
  // 0 refuses listing.
  chmod(tmp.path().c_str(), 0755);
  chmod(locked.c_str(), 0);
  // Forked so that dropping the ids leaves the test process untouched. The child reports only
  // through its exit code: 10 means it could not drop root, 21 means Next returned, 22 means
  // another error code, 23 means another exception, and 0 means code 5.
  pid_t pid = fork();
  if (pid == 0) {
    // Drop root so that permissions apply (a plain user cannot raise the backup capability).
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    int code = 20;
    try {
      auto e = nt(locked);
      e->Next();
      code = 21;
    } catch (const EOSError& err) {
      code = err.error_code() == 5 ? 0 : 22;
    } catch (...) {
      code = 23;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The child must have exited, not been killed by a signal, for its code to count.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(NTApiEnumerator, ChildrenAndDirLevel) {
  TempDir tmp;
  tmp.write("r/a/b/c.txt", "c");
  auto root = nt(tmp / "r");
  ASSERT_TRUE(root->Next());
  EXPECT_EQ(root->GetPlainValue(FromViewType(TViewType::vt_DirLevel)), 1);
  auto a = root->GetChildHierarchicalEnumerator();
  ASSERT_TRUE(a && a->Next());
  // Each child enumerator lists the contents of the item it came from, one level deeper. The child
  // of r/a yields b/ at level 2.
  EXPECT_EQ(a->GetFullPath(), tmp / "r/a/b/");
  EXPECT_EQ(a->GetPlainValue(FromViewType(TViewType::vt_DirLevel)), 2);
  auto b = a->GetChildHierarchicalEnumerator();
  ASSERT_TRUE(b && b->Next());
  EXPECT_EQ(b->GetFullPath(), tmp / "r/a/b/c.txt");
  // The level column also formats as decimal text.
  EXPECT_EQ(b->GetFormattedString(FromViewType(TViewType::vt_DirLevel)), "3");
  EXPECT_EQ(b->GetFormattedString(FromViewType(TViewType::vt_PathWithoutName)), tmp / "r/a/b/");
  // A file offers no child enumerator.
  EXPECT_EQ(b->GetChildHierarchicalEnumerator(), nullptr);
  EXPECT_FALSE(b->Next());
}

TEST(NTApiEnumerator, LinksAreEnteredOnlyWhenFollowedAndOutsideTheRoot) {
  TempDir tmp;
  tmp.write("root/real/x", "x");
  tmp.write("outside/y", "y");
  symlink("real", (tmp / "root/inner").c_str());
  symlink((tmp / "outside").c_str(), (tmp / "root/out").c_str());
  // Maps each name of the root to whether a child enumerator is offered for it.
  auto children = [&](THierarchicalEnumeratorFlags pFlags) {
    std::map<std::string, bool> entered;
    auto e = nt(tmp / "root/", pFlags);
    while (e->Next()) entered[e->GetObjectName()] = e->GetChildHierarchicalEnumerator() != nullptr;
    return entered;
  };
  // Without flags, no link is entered, whether its target lies inside or outside the root.
  auto plain = children({});
  EXPECT_TRUE(plain["real"]);
  EXPECT_FALSE(plain["inner"]);
  EXPECT_FALSE(plain["out"]);
  auto follow = children(heoFollowLinks);
  EXPECT_FALSE(follow["inner"]);  // its target lies inside the root
  EXPECT_TRUE(follow["out"]);
  // The child of a followed link lists the target's contents under the link's own path, not the
  // target's.
  auto e = nt(tmp / "root/", heoFollowLinks);
  while (e->Next())
    if (e->GetObjectName() == "out") {
      auto child = e->GetChildHierarchicalEnumerator();
      ASSERT_TRUE(child && child->Next());
      EXPECT_EQ(child->GetFullPath(), tmp / "root/out/y");
    }
}

TEST(NTApiEnumerator, SingleObjects) {
  TempDir tmp;
  tmp.write("d/report.txt", "12345");
  // CreateForObject describes the given path itself instead of listing it. Its values are current
  // without a call to Next, and Next then returns false.
  auto e = TCustomNTApiEnumerator::CreateForObject(tmp / "d/report.txt",
                                                   THierarchicalEnumeratorOptions::Empty());
  EXPECT_EQ(e->GetObjectName(), "report.txt");
  EXPECT_EQ(e->GetFullPath(), tmp / "d/report.txt");
  EXPECT_EQ(e->GetSize(), 5);
  EXPECT_FALSE(e->IsFolder());
  EXPECT_FALSE(e->Next());
  // With default options, a folder object offers a child that lists its contents.
  auto folder = TCustomNTApiEnumerator::CreateForObject(tmp / "d/");
  EXPECT_TRUE(folder->IsFolder());
  EXPECT_EQ(folder->GetFullPath(), tmp / "d/");
  auto child = folder->GetChildHierarchicalEnumerator();
  ASSERT_TRUE(child && child->Next());
  EXPECT_EQ(child->GetObjectName(), "report.txt");
  auto root = TCustomNTApiEnumerator::CreateForObject("/");
  EXPECT_TRUE(root->IsFolder());
  EXPECT_EQ(root->GetFullPath(), "/");
  // A missing object fails already at creation with code 2, unlike the code 3 that Next gives for
  // missing folders.
  try {
    TCustomNTApiEnumerator::CreateForObject(tmp / "d/missing.txt");
    FAIL();
  } catch (const EOSError& err) {
    EXPECT_EQ(err.error_code(), 2u);
    EXPECT_NE(err.message().find(tmp / "d/missing.txt"), std::string::npos);
  }
}

TEST(NTApiEnumerator, HardLinksAndStreams) {
  TempDir tmp;
  std::string file = tmp.write("h/one", std::string(1000, 'x'));
  link(file.c_str(), (tmp / "h/two").c_str());
  link(file.c_str(), (tmp / "h/three").c_str());
  tmp.write("h/single", "s");
  std::string with_xattr = tmp.write("h/xattr", "v");
  bool have_xattrs = setxattr(with_xattr.c_str(), "user.note", "0123456789", 10, 0) == 0;
  // With tracking on, each of the three names of one inode reports 3 links and the Z letter, and
  // the allocation is split among them. For example, 8 blocks make 4096 bytes, and 4096 / 3 gives
  // 1365 each by integer division.
  auto e = nt(tmp / "h", heoTrackHardLinksAndADS);
  struct stat st {};
  lstat(file.c_str(), &st);
  while (e->Next()) {
    std::string name = e->GetObjectName();
    auto links = e->GetPlainValue(FromViewType(TViewType::vt_Hardlinks));
    if (name == "single") {
      EXPECT_EQ(links, 1);
      EXPECT_EQ(AttributesToLetters(e->GetAttributes()), "A");
    } else if (name == "xattr") {
      EXPECT_EQ(links, 1);
      // Checked only when setxattr succeeded, since a file system may refuse user attributes.
      if (have_xattrs) {
        EXPECT_EQ(AttributesToLetters(e->GetAttributes()), "AZ");
      }
    } else {
      EXPECT_EQ(links, 3) << name;
      EXPECT_EQ(AttributesToLetters(e->GetAttributes()), "AZ") << name;
      EXPECT_EQ(e->GetAllocated(), st.st_blocks * 512 / 3) << name;
    }
  }
  // Without the flag, every item reports one link and no HasADS bit, hard-linked ones included.
  auto untracked = nt(tmp / "h");
  while (untracked->Next()) {
    EXPECT_EQ(untracked->GetPlainValue(FromViewType(TViewType::vt_Hardlinks)), 1);
    EXPECT_FALSE(untracked->GetAttributes() & kFileAttributeHasADS);
  }
}

TEST(NTApiEnumerator, KeepLastAccessDate) {
  TempDir tmp;
  tmp.write("k/f", "x");
  // An access time before the change time is updated by any read under relatime.
  travanel_test::set_times(tmp / "k", 1000000000, 1500000000);
  // Walking reads the folder, which under relatime would move its aged access time forward; the
  // flag must leave it unchanged.
  auto e = nt(tmp / "k", heoKeepLastAccessDate);
  while (e->Next()) {
  }
  struct stat st {};
  stat((tmp / "k").c_str(), &st);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
}

TEST(NTApiEnumerator, FolderDepthColumns) {
  TempDir tmp;
  tmp.write("p/q/f", "x");
  auto e = nt(tmp / "p/q/");
  ASSERT_TRUE(e->Next());
  // Absolute depth counts path components from /. For a temp path /tmp/abc with 2 slashes, the
  // item f sits at depth 5 while its relative level stays 1.
  std::int64_t slashes = 0;
  for (char c : tmp.path()) slashes += c == '/';
  // The folder "<tmp>/p/q/" has depth slashes + 2; its items one more.
  EXPECT_EQ(e->GetPlainValue(FromViewType(TViewType::vt_DirLevelAbsolute)), slashes + 3);
  EXPECT_EQ(e->GetPlainValue(FromViewType(TViewType::vt_DirLevel)), 1);
}

TEST(NTApiEnumerator, ConstructionAndForcedLogonErrors) {
  try {
    // An empty path is refused in the constructor itself, unlike the missing paths above, whose
    // errors wait for Next.
    nt("");
    FAIL();
  } catch (const qor::EInvalidArgumentValue& e) {
    EXPECT_EQ(e.message(),
              "The parameter pPath was invalid: \"\"     (no qualified path identifier)");
  }
  TempDir tmp;
  // No alternative accounts are stored, so a forced logon fails before the folder opens.
  for (auto e :
       {nt(tmp.path(), heoForceUserImpersonation), legacy(tmp.path(), heoForceUserImpersonation)}) {
    // The NT and the legacy enumerator must both fail on their first Next with the same code.
    try {
      e->Next();
      FAIL();
    } catch (const EOSError& err) {
      EXPECT_EQ(err.error_code(), 1326u);
    }
  }
}
