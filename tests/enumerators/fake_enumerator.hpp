/*
 * FakeEnumerator serves a fixed vector of FakeItem values as one level of a walk. Next moves an
 * index through the vector, and every getter reads the item at that index. A folder item yields a
 * child FakeEnumerator over its children, placed below its own full path, so nested items form a
 * tree. The base class derives all other column values from these getters.
 */
#pragma once
// An in-memory enumerator over a list of items, for contract tests.
#include <memory>
#include <string>
#include <vector>

#include "enumerators/base_hierarchical_enumerator.hpp"

namespace travanel_test {

struct FakeItem {
  std::string name;
  qor::enumerators::TAttributes attributes = 0;
  std::int64_t size = 0;
  std::int64_t allocated = -1;  // -1: same as size
  std::uint64_t access = 0, change = 0, creation = 0;
  std::vector<FakeItem> children{};
};

class FakeEnumerator : public qor::enumerators::TBaseHierarchicalEnumerator {
 public:
  FakeEnumerator(std::string pPath, std::vector<FakeItem> pItems,
                 qor::enumerators::THierarchicalEnumeratorOptions pOptions = {})
      : TBaseHierarchicalEnumerator(std::move(pOptions)),
        fPath(std::move(pPath)),
        fItems(std::move(pItems)) {}

  std::string GetEnumeratedPath() override { return fPath; }
  bool Next() override {
    // fIndex starts at the largest size_t, so the first increment wraps it to 0. After the last
    // item it is set back there, so a further Next starts over at the first item; an empty list
    // fails at once.
    if (++fIndex < fItems.size()) return true;
    fIndex = static_cast<std::size_t>(-1);
    return false;
  }
  std::shared_ptr<qor::enumerators::IHierarchicalEnumerator> GetChildHierarchicalEnumerator()
      override {
    if (!IsFolder()) return nullptr;
    // The child lists the current item's children below its full path with a delimiter appended,
    // and it inherits the options through ChildOptions.
    return std::make_shared<FakeEnumerator>(IncludePathDelimiter(GetFullPath()), item().children,
                                            ChildOptions());
  }
  std::string GetObjectName() override { return item().name; }
  qor::enumerators::TAttributes GetAttributes() override { return item().attributes; }
  std::int64_t GetSize() override { return item().size; }
  std::int64_t GetAllocated() override {
    return item().allocated < 0 ? item().size : item().allocated;
  }
  qor::enumerators::TQorFileTime GetLastAccessDate() override { return {item().access}; }
  qor::enumerators::TQorFileTime GetLastChangeDate() override { return {item().change}; }
  qor::enumerators::TQorFileTime GetCreationDate() override { return {item().creation}; }
  std::string ClassName() const override { return "FakeEnumerator"; }
  std::string ProtocolPrefix() const override { return "fake:"; }

 private:
  // at throws when no item is current, that is before the first Next or after Next has returned
  // false.
  const FakeItem& item() const { return fItems.at(fIndex); }
  std::string fPath;
  std::vector<FakeItem> fItems;
  std::size_t fIndex = static_cast<std::size_t>(-1);
};

}  // namespace travanel_test
