#include "sources/folders/folder_handle.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <vector>

#include "sources/folders/file_system_enumerator.hpp"
#include "sources/folders/nt_api_enumerator.hpp"
#include "support/test_support.hpp"

using namespace qor::enumerators;
using travanel_test::TempDir;

namespace {

// Builds a chain of pDepth folders "d/d/d/..." below pBase with a file at the bottom; the
// path is far longer than any path the system accepts in one piece.
void make_deep_chain(const std::string& pBase, int pDepth) {
  int fd = open(pBase.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < pDepth; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  close(openat(fd, "bottom.txt", O_CREAT | O_WRONLY, 0644));
  close(fd);
}

void remove_deep_chain(const std::string& pBase, int pDepth) {
  std::vector<int> fds{open(pBase.c_str(), O_RDONLY | O_DIRECTORY)};
  for (int i = 0; i < pDepth; ++i) fds.push_back(openat(fds.back(), "d", O_RDONLY | O_DIRECTORY));
  unlinkat(fds.back(), "bottom.txt", 0);
  for (int i = pDepth; i > 0; --i) {
    close(fds[i]);
    unlinkat(fds[i - 1], "d", AT_REMOVEDIR);
  }
  close(fds[0]);
}

// Walks depth-first with an explicit stack, counting every item.
std::size_t walk(std::shared_ptr<IHierarchicalEnumerator> pRoot, std::string& pLastPath,
                 std::size_t& pMaxOpen) {
  std::size_t items = 0;
  std::vector<std::shared_ptr<IHierarchicalEnumerator>> stack{pRoot};
  while (!stack.empty()) {
    auto top = stack.back();
    if (!top->Next()) {
      stack.pop_back();
      continue;
    }
    ++items;
    pMaxOpen = std::max(pMaxOpen, TFolderHandle::OpenHandles());
    if (!top->IsFolder()) pLastPath = top->GetFullPath();
    if (auto child = top->GetChildHierarchicalEnumerator()) stack.push_back(child);
  }
  return items;
}

// The descriptors of the walk, the read-ahead's (its open folders, its queued batches and as
// many again that a waiting walk may hold) and the reserve fit in every limit.
TEST(DescriptorBudget, FitsTheOpenFileLimit) {
  for (std::uint64_t limit : {5u, 8u, 16u, 24u, 40u, 64u, 256u, 1024u, 1048576u}) {
    const auto budget = DescriptorBudget(limit);
    EXPECT_GE(budget.fWalk, 2u) << limit;
    if (limit < 40) {
      EXPECT_EQ(budget.fReadAheadDepth, 0u) << limit;
      if (limit >= 16) {
        EXPECT_LE(3 + 4 + budget.fWalk, limit) << limit;
      }
      continue;
    }
    const std::uint64_t read_ahead =
        2 * budget.fReadAheadDepth + budget.fReadAheadChunks + 2 + 1;  // + its own root
    EXPECT_GE(budget.fReadAheadDepth, 1u) << limit;
    EXPECT_LE(3 + 4 + budget.fWalk + read_ahead, limit) << limit;
  }
  // A generous limit keeps the caps of a fast walk.
  const auto big = DescriptorBudget(1048576);
  EXPECT_EQ(big.fWalk, 1024u);
  EXPECT_EQ(big.fReadAheadDepth, 64u);
  EXPECT_EQ(big.fReadAheadChunks, 256u);
}

}  // namespace

TEST(FolderHandle, TreeDeeperThanTheHandleCapIsListedCompletely) {
  constexpr int kDepth = 10000;
  TempDir tmp;
  make_deep_chain(tmp.path(), kDepth);
  std::size_t previous = TFolderHandle::MaxOpenHandles();
  TFolderHandle::SetMaxOpenHandles(8);
  std::string last;
  std::size_t max_open = 0;
  std::size_t items =
      walk(std::make_shared<TNTApiEnumerator>(tmp.path(), THierarchicalEnumeratorOptions{}), last,
           max_open);
  TFolderHandle::SetMaxOpenHandles(previous);
  EXPECT_EQ(items, static_cast<std::size_t>(kDepth) + 1);
  EXPECT_LE(max_open, 8u);
  EXPECT_EQ(last.size(), tmp.path().size() + 2 * kDepth + 11);
  EXPECT_EQ(last.substr(last.size() - 13), "/d/bottom.txt");
  remove_deep_chain(tmp.path(), kDepth);
}

TEST(FolderHandle, ParkedFolderContinuesWhereItStopped) {
  TempDir tmp;
  for (int i = 0; i < 300; ++i) tmp.write("many/f" + std::to_string(i), "");
  tmp.write("many/sub/x", "");
  std::size_t previous = TFolderHandle::MaxOpenHandles();
  TFolderHandle::SetMaxOpenHandles(2);
  // Three nested levels with a cap of two park the outer one between its items.
  auto outer = std::make_shared<TNTApiEnumerator>(tmp / "many", THierarchicalEnumeratorOptions{});
  std::set<std::string> names;
  std::vector<std::shared_ptr<IHierarchicalEnumerator>> keep;
  while (outer->Next()) {
    names.insert(outer->GetObjectName());
    if (auto child = outer->GetChildHierarchicalEnumerator()) {
      auto other =
          std::make_shared<TNTApiEnumerator>(tmp / "many/sub", THierarchicalEnumeratorOptions{});
      while (child->Next() && other->Next()) keep.push_back(other);
    }
  }
  TFolderHandle::SetMaxOpenHandles(previous);
  EXPECT_EQ(names.size(), 301u);
}
