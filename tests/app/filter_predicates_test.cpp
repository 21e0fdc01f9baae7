/*
 * Tests the filter predicates against a minimal item whose path, attributes, size and change time
 * each case sets directly. Each Make...Predicate returns a pointer to a callable that yields true
 * when the item is to be excluded. Utf16Length, which counts UTF-16 units of UTF-8 text, is
 * checked as well.
 */
#include "app/filter_predicates.hpp"

#include <gtest/gtest.h>

#include "columns/view_type.hpp"

namespace qor::app {
namespace {

// One item, as far as the filter tests read it.
class TItem final : public enumerators::IHierarchicalEnumerator {
 public:
  // The tests set these fields directly, and the accessors below return them, so the predicates
  // see exactly these values.
  std::string fPath = "/r/file.txt";
  enumerators::TAttributes fAttributes = 0x20;
  std::int64_t fSize = 0;
  std::uint64_t fChange = 0;

  bool Next() override { return false; }
  void Reset(enumerators::THierarchicalEnumeratorFlags) override {}
  enumerators::IHierarchicalEnumeratorPtr GetChildHierarchicalEnumerator() override {
    return nullptr;
  }
  std::string GetObjectName() override { return fPath; }
  std::string GetFullPath() override { return fPath; }
  enumerators::TAttributes GetAttributes() override { return fAttributes; }
  sysutils::TQorFileTime GetLastAccessDate() override { return {}; }
  sysutils::TQorFileTime GetLastChangeDate() override { return {fChange}; }
  // Size, allocated size and the plain value of the size column all report fSize, so a size
  // predicate sees the same number whichever of them it reads.
  std::int64_t GetSize() override { return fSize; }
  std::int64_t GetAllocated() override { return fSize; }
  bool IsFolder() override { return false; }
  metadata::TMetaDataArray GetAdditionalColumns() override { return {}; }
  std::string GetFormattedString(const metadata::TShellColumnId&) override { return ""; }
  std::int64_t GetPlainValue(const metadata::TShellColumnId& pColumn) override {
    return pColumn == metadata::FromViewType(metadata::TViewType::vt_Size) ? fSize : 0;
  }
};

TEST(FilterPredicatesTest, Attributes) {
  struct {
    std::uint32_t requested;
    bool match_all;
    std::uint32_t item;
    bool excluded;
  } cases[] = {
      {0x3, true, 0x3 | 0x20, false},  // read-only and hidden
      {0x3, true, 0x1 | 0x20, true},   // hidden missing
      {0x3, true, 0x20, true},        {0x10, true, 0x20, true},
      {0x10, true, 0x10, false},      {0xDF37, false, 0x20, false},  // "*" never excludes
      {0, true, 0x20, false},
  };
  // With match_all every requested bit must be on the item, so 0x3 against 0x1 | 0x20 is excluded.
  // A request of 0 excludes nothing.
  for (const auto& c : cases) {
    TItem item;
    item.fAttributes = c.item;
    auto predicate = MakeAttributePredicate({c.requested, c.match_all});
    EXPECT_EQ((*predicate)(item), c.excluded) << c.requested << " " << c.item;
  }
}

TEST(FilterPredicatesTest, MinSizeAndPathLength) {
  TItem item;
  item.fSize = 99;
  // The minimum is inclusive: 99 bytes is excluded against 100, and exactly 100 is kept.
  EXPECT_TRUE((*MakeMinSizePredicate(100))(item));
  item.fSize = 100;
  EXPECT_FALSE((*MakeMinSizePredicate(100))(item));

  item.fPath = "/r/\xC3\xA9\xF0\x9F\x98\x80";  // é (1 unit) and an emoji (2 units)
  // The path counts 3 + 1 + 2 = 6 units, so a minimum of 6 keeps it and a minimum of 7 excludes
  // it.
  EXPECT_FALSE((*MakeMinPathLengthPredicate(6))(item));
  EXPECT_TRUE((*MakeMinPathLengthPredicate(7))(item));
}

TEST(FilterPredicatesTest, DateWindow) {
  TItem item;
  auto min = MakeMinDatePredicate({1000});
  auto max = MakeMaxDatePredicate({2000});
  // The minimum excludes changes before 1000 and the maximum excludes 2000 and later, so the kept
  // window is [1000, 2000).
  struct {
    std::uint64_t change;
    bool below_min;
    bool at_or_after_end;
  } cases[] = {{0, true, false},
               {999, true, false},
               {1000, false, false},
               {1999, false, false},
               {2000, false, true}};
  for (const auto& c : cases) {
    item.fChange = c.change;
    EXPECT_EQ((*min)(item), c.below_min) << c.change;
    EXPECT_EQ((*max)(item), c.at_or_after_end) << c.change;
  }
}

TEST(FilterPredicatesTest, Utf16Length) {
  struct {
    const char* text;
    std::int64_t units;
  } cases[] = {
      {"", 0},     {"abc", 3},   {"\xC3\xA9", 1},  {"\xE2\x82\xAC", 1}, {"\xF0\x9F\x98\x80", 2},
      {"\xFF", 1}, {"a\xC3", 2}, {"\xE2\x82x", 3},
  };
  // Broken or truncated sequences count one unit per byte, as the last three cases expect.
  for (const auto& c : cases) EXPECT_EQ(Utf16Length(c.text), c.units) << c.text;
}

}  // namespace
}  // namespace qor::app
