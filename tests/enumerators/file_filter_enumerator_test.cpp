// Wildcard roots: only the matching items of the top level, matching folders unfiltered.
#include "enumerators/file_filter_enumerator.hpp"
#include "sources/sources.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "enumerators/hierarchical_enumerator_factory.hpp"
#include "support/test_support.hpp"

namespace travanel_test {
namespace {

using qor::enumerators::IHierarchicalEnumeratorPtr;
using qor::enumerators::kFileAttributeReparsePoint;
using qor::enumerators::TFileFilterEnumerator;
using qor::enumerators::THierarchicalEnumeratorFactory;

// Full paths below the root, relative to pBase, sorted.
void collect(const IHierarchicalEnumeratorPtr& pLevel, const std::string& pBase,
             std::vector<std::string>& pPaths) {
  // Stripping pBase leaves paths relative to d/, with folders ending in the delimiter. Folders
  // that are reparse points are listed but not entered.
  while (pLevel->Next()) {
    pPaths.push_back(pLevel->GetFullPath().substr(pBase.size()));
    if (pLevel->IsFolder() && (pLevel->GetAttributes() & kFileAttributeReparsePoint) == 0)
      if (auto child = pLevel->GetChildHierarchicalEnumerator()) collect(child, pBase, pPaths);
  }
}

class FileFilterEnumeratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is reset after the sources register and before TFileFilterEnumerator registers
    // itself; TearDown resets it again so later tests see no filter class.
    qor::sources::RegisterSources();
    THierarchicalEnumeratorFactory::ResetRegistryForTests();
    TFileFilterEnumerator::Register();
    // The tree holds 14 entries below d/: the 8 files written here and the 6 folders they create
    // (x.txt, dir, dir/sub, dir/subway, dxr, dxr/sub).
    fTmp.write("d/a.txt");
    fTmp.write("d/b.dat");
    fTmp.write("d/x.txt/inner.dat");
    fTmp.write("d/dir/sub/c.txt");
    fTmp.write("d/dir/sub/e.dat");
    fTmp.write("d/dir/subway/f.txt");
    fTmp.write("d/dxr/sub/g.txt");
    fTmp.write("d/dxr/h.txt");
  }
  void TearDown() override { THierarchicalEnumeratorFactory::ResetRegistryForTests(); }

  std::vector<std::string> list(const std::string& pRoot) {
    std::vector<std::string> paths;
    collect(THierarchicalEnumeratorFactory::CreateForPath(fTmp / pRoot, {}, true), fTmp / "d/",
            paths);
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  TempDir fTmp;
};

TEST_F(FileFilterEnumeratorTest, WildcardRoots) {
  using V = std::vector<std::string>;
  struct {
    const char* root;
    V paths;
  } cases[] = {
      {"d/*.txt", V{"a.txt", "x.txt/", "x.txt/inner.dat"}},
      {"d/?.dat", V{"b.dat"}},
      {"d/*.none", V{}},
      // Each component filters its own level; the last one's folders are not filtered.
      {"d/d*r/sub/*.txt",
       V{"dir/", "dir/sub/", "dir/sub/c.txt", "dxr/", "dxr/sub/", "dxr/sub/g.txt"}},
      {"d/d*r/sub", V{"dir/", "dir/sub/", "dir/sub/c.txt", "dir/sub/e.dat", "dxr/", "dxr/sub/",
                      "dxr/sub/g.txt"}},
  };
  // *.txt also matches the folder x.txt, whose contents are listed unfiltered. subway does not
  // match the component sub, so f.txt never appears.
  for (const auto& c : cases) EXPECT_EQ(list(c.root), c.paths) << c.root;
}

TEST_F(FileFilterEnumeratorTest, StarAloneIsNotFiltered) {
  // A lone * behaves as the plain folder: the same 14 entries and the same root path.
  auto all = list("d/*");
  EXPECT_EQ(all.size(), 14u);
  EXPECT_EQ(all, list("d/"));
  EXPECT_EQ(THierarchicalEnumeratorFactory::CreateForPath(fTmp / "d/*", {}, true)->GetFullPath(),
            THierarchicalEnumeratorFactory::CreateForPath(fTmp / "d/", {}, true)->GetFullPath());
}

TEST_F(FileFilterEnumeratorTest, WithoutWildcardHandlingNothingIsFiltered) {
  std::vector<std::string> paths;
  // With wildcard handling off, *.txt is not applied as a filter, so all 14 entries appear.
  collect(THierarchicalEnumeratorFactory::CreateForPath(fTmp / "d/*.txt", {}, false), fTmp / "d/",
          paths);
  EXPECT_EQ(paths.size(), 14u);
}

}  // namespace
}  // namespace travanel_test
