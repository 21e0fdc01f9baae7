// Folder totals handed up level by level while a writer-like walk goes on.
#include "enumerators/summarizing_enumerator.hpp"

#include <gtest/gtest.h>

#include <map>

#include "enumerators/fake_enumerator.hpp"
#include "enumerators/parent_folder_enumerator.hpp"
#include "columns/view_type.hpp"

namespace travanel_test {
namespace {

using qor::enumerators::IHierarchicalEnumeratorPtr;
using qor::enumerators::kFileAttributeDirectory;
using qor::enumerators::kFileAttributeReparsePoint;
using qor::enumerators::TSummarizingEnumerator;
using qor::metadata::FromViewType;
using qor::metadata::TViewType;

// Folder attribute used to mark the fake tree's folder entries.
constexpr qor::enumerators::TAttributes kDir = kFileAttributeDirectory;
// File times of whole days.
constexpr std::uint64_t day(std::uint64_t pDay) {
  // Each step adds 864000000000 ticks of 100 ns, one day, so a higher day number is always a later
  // file time and the date tests can compare older and newer entries.
  return 132000000000000000ULL + pDay * 864000000000ULL;
}

// One recorded output line: the plain values of the size, allocated, files and folders columns,
// the two file times, and the depth at which the walk met the entry.
struct Row {
  std::int64_t size, allocated, files, folders;
  std::uint64_t change, access;
  int depth;
};

// Walks like the listing with folders listed: a folder's row after its contents, links to
// folders not entered.
void walk(const IHierarchicalEnumeratorPtr& pLevel, int pDepth, std::vector<std::string>& pOrder,
          std::map<std::string, Row>& pRows) {
  // Rows are recorded post-order: a folder's children are walked and recorded before the folder's
  // own row, so a folder's totals are read only after its contents were enumerated.
  while (pLevel->Next()) {
    // A folder carrying the reparse-point attribute is listed but never entered, so "never" (size
    // 1000) under "link" must not show up in any row or total.
    if (pLevel->IsFolder() && (pLevel->GetAttributes() & kFileAttributeReparsePoint) == 0)
      if (auto child = pLevel->GetChildHierarchicalEnumerator())
        walk(child, pDepth + 1, pOrder, pRows);
    const std::string name = pLevel->GetObjectName();
    pOrder.push_back(name);
    // Keyed by name, so a repeated name would overwrite the earlier row while pOrder keeps both
    // entries.
    pRows[name] = {pLevel->GetPlainValue(FromViewType(TViewType::vt_Size)),
                   pLevel->GetPlainValue(FromViewType(TViewType::vt_Allocated)),
                   pLevel->GetPlainValue(FromViewType(TViewType::vt_Files)),
                   pLevel->GetPlainValue(FromViewType(TViewType::vt_Folders)),
                   pLevel->GetLastChangeDate().fValue,
                   pLevel->GetLastAccessDate().fValue,
                   pDepth};
  }
}

// Expected totals: files a, b and c give size 100 + 50 + 10 = 160 and 3 × 4096 allocated. The
// folders sub, empty and link make three, and link's child is excluded.
std::vector<FakeItem> example_tree() {
  return {
      {.name = "a", .size = 100, .allocated = 4096, .access = day(1), .change = day(1)},
      {.name = "b", .size = 50, .allocated = 4096, .access = day(2), .change = day(2)},
      {.name = "sub",
       .attributes = kDir,
       .access = day(3),
       .change = day(3),
       .children =
           {{.name = "c", .size = 10, .allocated = 4096, .access = day(9), .change = day(8)}}},
      {.name = "empty", .attributes = kDir, .access = day(4), .change = day(4)},
      {.name = "link",
       .attributes = kDir | kFileAttributeReparsePoint,
       .access = day(5),
       .change = day(5),
       .children = {{.name = "never", .size = 1000}}},
  };
}

// With a minimum level of 0, the wrapper adds a root item named after the listed path, "data",
// which carries the totals of the whole tree.
TEST(SummarizingEnumeratorTest, ListingArrangementSumsEveryLevelOnce) {
  std::int32_t start_level = 1;
  auto root = TSummarizingEnumerator::WrapForListing(
      std::make_shared<FakeEnumerator>("/data/", example_tree()), "/data", 0, start_level);
  // start_level is an in/out argument; asking for minimum level 0 resets it from 1 to 0 so the
  // walk starts at the root item's depth.
  EXPECT_EQ(start_level, 0);
  std::vector<std::string> order;
  std::map<std::string, Row> rows;
  walk(root, start_level, order, rows);

  // Contents come before their folder, and the root item comes last at depth 0 because it wraps
  // the whole listing.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "sub", "empty", "link", "data"}));
  struct {
    const char* name;
    std::int64_t size, allocated, files, folders;
    int depth;
  } cases[] = {
      {"a", 100, 4096, 0, 0, 1},        {"b", 50, 4096, 0, 0, 1}, {"c", 10, 4096, 0, 0, 2},
      {"sub", 10, 4096, 1, 0, 1},       {"empty", 0, 0, 0, 0, 1}, {"link", 0, 0, 0, 0, 1},
      {"data", 160, 3 * 4096, 3, 3, 0},
  };
  // SCOPED_TRACE tags each failure with the entry name, since the same checks run for every row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Row& row = rows.at(c.name);
    EXPECT_EQ(row.size, c.size);
    EXPECT_EQ(row.allocated, c.allocated);
    EXPECT_EQ(row.files, c.files);
    EXPECT_EQ(row.folders, c.folders);
    EXPECT_EQ(row.depth, c.depth);
  }
}

// With minimum level 1 there is no root item, start_level stays 1, and folder totals such as sub's
// 10 bytes are still computed.
TEST(SummarizingEnumeratorTest, MinimumLevelOneHasNoRootItem) {
  std::int32_t start_level = 1;
  auto root = TSummarizingEnumerator::WrapForListing(
      std::make_shared<FakeEnumerator>("/data/", example_tree()), "/data", 1, start_level);
  EXPECT_EQ(start_level, 1);
  std::vector<std::string> order;
  std::map<std::string, Row> rows;
  walk(root, start_level, order, rows);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "sub", "empty", "link"}));
  EXPECT_EQ(rows.at("sub").size, 10);
}

// The third Create argument false lets a folder take the newest date among itself and its
// contents; true takes folder dates from the files only.
TEST(SummarizingEnumeratorTest, FolderDatesFromNewerContents) {
  std::vector<std::string> order;
  std::map<std::string, Row> rows;
  walk(TSummarizingEnumerator::Create(std::make_shared<FakeEnumerator>("/data/", example_tree()),
                                      nullptr, false),
       1, order, rows);
  // c (change day 8, access day 9) is newer than sub (day 3).
  EXPECT_EQ(rows.at("sub").change, day(8));
  // Access and change are propagated separately: c's access day 9 and change day 8 both win over
  // sub's day 3.
  EXPECT_EQ(rows.at("sub").access, day(9));
  // An empty folder keeps its own dates.
  EXPECT_EQ(rows.at("empty").change, day(4));
  // With no contents there is nothing newer, so the folder's own day 4 remains.
  EXPECT_EQ(rows.at("empty").access, day(4));

  // A folder newer than its only file keeps its own date.
  std::vector<FakeItem> tree = {
      {.name = "new",
       .attributes = kDir,
       .access = day(20),
       .change = day(20),
       .children = {{.name = "old", .access = day(1), .change = day(1)}}}};
  // Only rows is cleared; order keeps growing across walks but is not checked in this test.
  rows.clear();
  walk(
      TSummarizingEnumerator::Create(std::make_shared<FakeEnumerator>("/x/", tree), nullptr, false),
      1, order, rows);
  EXPECT_EQ(rows.at("new").change, day(20));

  // Folder dates from the files only.
  rows.clear();
  walk(TSummarizingEnumerator::Create(std::make_shared<FakeEnumerator>("/x/", tree), nullptr, true),
       1, order, rows);
  // Files-only mode overrides the folder's own day 20 with its file's day 1, even though that date
  // is older.
  EXPECT_EQ(rows.at("new").change, day(1));
}

TEST(SummarizingEnumeratorTest, FilesAndFoldersColumnsAndTexts) {
  auto level = TSummarizingEnumerator::Create(
      std::make_shared<FakeEnumerator>("/data/", example_tree()), nullptr, false);
  // The wrapper adds exactly two columns, files first and folders second, which the walk above
  // reads by view type.
  auto columns = level->GetAdditionalColumns();
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0], FromViewType(TViewType::vt_Files));
  EXPECT_EQ(columns[1], FromViewType(TViewType::vt_Folders));
  ASSERT_TRUE(level->Next());
  // A plain file reports zero files, and columns the wrapper does not add, such as size and name,
  // are formatted as the wrapped enumerator formats them.
  EXPECT_EQ(level->GetFormattedString(FromViewType(TViewType::vt_Files)), "0");
  EXPECT_EQ(level->GetFormattedString(FromViewType(TViewType::vt_Size)), "100 bytes");
  EXPECT_EQ(level->GetFormattedString(FromViewType(TViewType::vt_Name)), "a");
}

TEST(SummarizingEnumeratorTest, WrapperFindsTheNestedStorageService) {
  auto level = TSummarizingEnumerator::Create(
      std::make_shared<FakeEnumerator>("/data/", example_tree()), nullptr, false);
  // The fake protocol has no service: the wrapper answers what the wrapped one answers.
  auto provider = std::dynamic_pointer_cast<qor::enumerators::IRemoteStorageServiceProvider>(
      IHierarchicalEnumeratorPtr(level));
  // A non-null cast shows the wrapper itself implements the provider interface.
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->GetRemoteStorageService(), nullptr);
}

}  // namespace
}  // namespace travanel_test
