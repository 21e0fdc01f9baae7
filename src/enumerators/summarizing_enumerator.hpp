#pragma once
// Adds up sizes, allocated sizes, file and folder counts and newest dates while the caller
// walks the tree, so that a folder item reports the totals of everything walked below it.
// Each level hands its sums to the level above when it ends: no extra pass over the tree.
#include <cstdint>
#include <memory>
#include <string>

#include "enumerators/base_nested_hierarchical_enumerator.hpp"

namespace qor::enumerators {

class TSummarizingEnumerator : public TBaseNestedHierarchicalEnumerator {
 public:
  // pParentEnumerator: the summarizing enumerator of the level above, null at the top.
  TSummarizingEnumerator(IHierarchicalEnumeratorPtr pNestedEnumerator,
                         std::shared_ptr<TSummarizingEnumerator> pParentEnumerator,
                         bool pFolderDateBasedOnFilesOnly);
  static std::shared_ptr<TSummarizingEnumerator> Create(
      IHierarchicalEnumeratorPtr pNestedEnumerator,
      std::shared_ptr<TSummarizingEnumerator> pParentEnumerator, bool pFolderDateBasedOnFilesOnly);

  // The listing's arrangement when folders are listed: the root folder as the item of level
  // 0 (pStartLevel := 0) when pMinLevel is below 1, then the sums over everything.
  static IHierarchicalEnumeratorPtr WrapForListing(IHierarchicalEnumeratorPtr pEnumerator,
                                                   const std::string& pRootPath,
                                                   std::int32_t pMinLevel,
                                                   std::int32_t& pStartLevel);

  std::string GetFormattedString(const TShellColumnId& pViewType) override;
  std::int64_t GetPlainValue(const TShellColumnId& pViewType) override;
  bool Next() override;
  std::int64_t GetSize() override;
  std::int64_t GetAllocated() override;
  TQorFileTime GetLastAccessDate() override;
  TQorFileTime GetLastChangeDate() override;
  // The nested columns followed by vt_Files and vt_Folders.
  TMetaDataArray GetAdditionalColumns() override;

  // A child level around pNestedEnumerator with this enumerator as its parent.
  IHierarchicalEnumeratorPtr Create(IHierarchicalEnumeratorPtr pNestedEnumerator) override;

  // Sizes, counts and the newest dates of a set of items.
  struct TTotals {
    std::int64_t fPlainSize = 0;
    std::int64_t fSizeOnStorage = 0;
    std::int64_t fNumberOfFiles = 0;
    std::int64_t fNumberOfFolders = 0;
    TQorFileTime fLastAccessDate;
    TQorFileTime fLastChangeDate;

    // Adds pOther's sizes and counts (stopping at the largest value) and takes its newer dates.
    void Add(const TTotals& pOther);
  };

  // The totals of a finished child level of the current item (its whole subtree).
  void AddChildTotals(const TTotals& pTotals);

 private:
  TQorFileTime FolderDate(TQorFileTime pChildDate, TQorFileTime pOwnDate) const;

  TTotals fSummarized;  // this level's own items so far
  TTotals fChild;       // the subtree of the current item
  // Everything below this level's folder items so far: handed to the parent level with the
  // level's own totals when it ends, so no total travels further than one level at a time.
  TTotals fBelow;
  // Held strongly like the root of a walk: a level never holds its children, so no cycle.
  std::shared_ptr<TSummarizingEnumerator> fParentEnumerator;
  bool fFolderDateBasedOnFilesOnly;
};

}  // namespace qor::enumerators
