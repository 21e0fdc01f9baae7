/*
 * Compares the legacy file-system enumerator with the NT-API enumerator and tests its own
 * behaviour on temporary trees: allocated sizes, missing and empty folders, repeated walks, single
 * objects, containers and child levels. legacy() and nt() from the fixture build enumerators, and
 * read_level reads one level into a map keyed by item name. The ClusterSizeOf result has ok() and
 * value() members and is checked with ok() first.
 */
#include "sources/folders/file_system_enumerator.hpp"

#include <gtest/gtest.h>

#include "sysutils/exceptions.hpp"
#include "sources/folders/fs_fixture.hpp"
#include "sources/folders/nt_api_enumerator.hpp"

using namespace qor::enumerators;
using qor::EOSError;
using travanel_test::legacy;
using travanel_test::nt;
using travanel_test::read_level;
using travanel_test::TempDir;

namespace {

// Rounds v up to a multiple of c, for example (5000 + 4095) / 4096 * 4096 = 8192.
std::int64_t round_up(std::int64_t v, std::int64_t c) { return (v + c - 1) / c * c; }

}  // namespace

TEST(FileSystemEnumerator, SameItemsAndValuesAsTheNTEnumerator) {
  TempDir tmp;
  travanel_test::make_mixed_folder(tmp, "m");
  // Both walks must match with and without hard-link and ADS tracking.
  for (THierarchicalEnumeratorFlags flags :
       {THierarchicalEnumeratorFlags{}, THierarchicalEnumeratorFlags{heoTrackHardLinksAndADS}}) {
    // The legacy walk first: the default one reads "sub" ahead, which may set its access time.
    auto b = read_level(*legacy(tmp / "m", flags), false);
    auto a = read_level(*nt(tmp / "m", flags), false);
    // make_mixed_folder must yield 9 items.
    ASSERT_EQ(a.size(), 9u);
    for (auto& [name, v] : a) {
      ASSERT_TRUE(b.count(name)) << name;
      // Following a link to learn its target's type counts as an access of the link.
      if (v.attributes & kFileAttributeReparsePoint) v.access = b[name].access = 0;
      EXPECT_EQ(v, b[name]) << name;
    }
  }
}

TEST(FileSystemEnumerator, AllocatedSizeRoundsTheSizeToClusters) {
  TempDir tmp;
  tmp.write("s/five", std::string(5000, 'x'));
  tmp.write("s/zero", "");
  tmp.mkdir("s/dir");
  auto e = legacy(tmp / "s");
  auto c = qor::platform::ClusterSizeOf(
      qor::platform::OpenFolderAt(qor::platform::kCurrentFolderFd, tmp / "s")->get());
  ASSERT_TRUE(c.ok());
  std::map<std::string, std::int64_t> allocated;
  while (e->Next()) allocated[e->GetObjectName()] = e->GetAllocated();
  // A 5000-byte file takes whole clusters, while an empty file and a folder report 0.
  EXPECT_EQ(allocated["five"], round_up(5000, c.value()));
  EXPECT_EQ(allocated["zero"], 0);
  EXPECT_EQ(allocated["dir"], 0);
}

TEST(FileSystemEnumerator, MissingFolderIsAnEmptyLevel) {
  TempDir tmp;
  auto e = legacy(tmp / "nope");
  // A missing folder is an empty level, and Next keeps returning false without raising.
  EXPECT_FALSE(e->Next());
  EXPECT_FALSE(e->Next());
  tmp.write("file.txt", "x");
  try {
    // A regular file opened as a folder, with a trailing slash, raises EOSError with code 3 on the
    // first Next.
    legacy(tmp / "file.txt/")->Next();
    FAIL();
  } catch (const EOSError& err) {
    EXPECT_EQ(err.error_code(), 3u);
  }
}

TEST(FileSystemEnumerator, EmptyFolderAndRewalk) {
  TempDir tmp;
  tmp.mkdir("e");
  auto e = legacy(tmp / "e");
  EXPECT_FALSE(e->Next());
  EXPECT_FALSE(e->Next());
  tmp.write("f/1", "1");
  tmp.write("f/2/x", "2");
  auto f = legacy(tmp / "f");
  auto first = read_level(*f);
  EXPECT_EQ(first.size(), 2u);
  // A second read_level on the same enumerator gives the same map, so the walk restarts from the
  // beginning.
  EXPECT_EQ(read_level(*f), first);
  // A folder's full path ends with a slash.
  EXPECT_EQ(first["2"].full_path, tmp / "f/2/");
}

TEST(FileSystemEnumerator, NameWithoutCurrentItemRaises) {
  TempDir tmp;
  tmp.mkdir("e");
  auto e = legacy(tmp / "e");
  try {
    // GetObjectName before any successful Next raises EInvalidOperation with this exact text.
    e->GetObjectName();
    FAIL();
  } catch (const qor::EInvalidOperation& err) {
    EXPECT_STREQ(err.what(),
                 "This enumerator does not have a current object. Did you call Next()?");
  }
}

TEST(FileSystemEnumerator, SingleObjectsAndContainer) {
  TempDir tmp;
  tmp.write("d/report.txt", "12345");
  // CreateForObject is already on the object, so its name, path and size can be read without Next.
  // Next then returns false.
  auto e = TCustomFileSystemEnumerator::CreateForObject(tmp / "d/report.txt", {});
  EXPECT_EQ(e->GetObjectName(), "report.txt");
  EXPECT_EQ(e->GetFullPath(), tmp / "d/report.txt");
  EXPECT_EQ(e->GetSize(), 5);
  EXPECT_FALSE(e->Next());
  EXPECT_THROW(TCustomFileSystemEnumerator::CreateForObject(tmp / "d/none", {}), EOSError);
  // With heoLegacy the NT class hands single objects to the legacy enumerator.
  auto handed = TCustomNTApiEnumerator::CreateForObject(
      tmp / "d/report.txt", THierarchicalEnumeratorOptions::Create(heoLegacy));
  EXPECT_TRUE(std::dynamic_pointer_cast<TFileSystemEnumerator>(handed));
  auto level =
      std::make_shared<TFileSystemEnumerator>(tmp / "d/", THierarchicalEnumeratorOptions{});
  // The container of a level is its own folder, seen as a folder item whose path keeps the
  // trailing slash.
  auto container = level->GetContainerEnumerator();
  ASSERT_TRUE(container);
  EXPECT_TRUE(container->IsFolder());
  EXPECT_EQ(container->GetFullPath(), tmp / "d/");
}

TEST(FileSystemEnumerator, WalksChildren) {
  TempDir tmp;
  tmp.write("r/a/b/c.txt", "c");
  auto root = legacy(tmp / "r");
  ASSERT_TRUE(root->Next());
  // A child enumerator comes from the current folder item after Next, and each level is advanced
  // on its own.
  auto a = root->GetChildHierarchicalEnumerator();
  ASSERT_TRUE(a && a->Next());
  auto b = a->GetChildHierarchicalEnumerator();
  ASSERT_TRUE(b && b->Next());
  EXPECT_EQ(b->GetFullPath(), tmp / "r/a/b/c.txt");
  // vt_DirLevel counts from the walk root "r": c.txt under a/b is level 3.
  EXPECT_EQ(b->GetPlainValue(qor::metadata::FromViewType(qor::metadata::TViewType::vt_DirLevel)),
            3);
}
