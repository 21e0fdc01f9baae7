/*
 * Wraps an enumerator so that each folder row reports totals for its whole subtree: size,
 * allocated size, file and folder counts, and the latest access and change dates. Each level
 * counts its own items as Next passes them. When a level ends, it hands its own counts plus
 * everything reported from below to the parent's AddChildTotals, which credits them to the
 * parent's current item. Child levels must come from Create(pNested) on the parent and be walked
 * to their end before the parent's next Next, because Next clears the current item's totals.
 */
#include "enumerators/summarizing_enumerator.hpp"

#include <limits>

#include "enumerators/parent_folder_enumerator.hpp"
#include "columns/view_type.hpp"
#include "sysutils/date_utils.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {

using metadata::FromViewType;
using metadata::IsViewType;
using metadata::TViewType;
using metadata::ViewType;

namespace {

void raise_to(TQorFileTime& pDate, TQorFileTime pCandidate) {
  if (pDate < pCandidate) pDate = pCandidate;
}

// Totals stop at the largest value instead of wrapping: sizes near the 64-bit limit exist
// (sparse files, archive entries that claim them).
void add_saturating(std::int64_t& pTotal, std::int64_t pValue) {
  // On overflow the builtin leaves the wrapped sum, which is then replaced by the limit in the
  // direction of pValue: max - 10 plus 20 gives max.
  if (__builtin_add_overflow(pTotal, pValue, &pTotal))
    pTotal = pValue > 0 ? std::numeric_limits<std::int64_t>::max()
                        : std::numeric_limits<std::int64_t>::min();
}

// An item whose date cannot be read adds no date; its own row reports the error.
template <typename TGetter>
void raise_to_date_of(TQorFileTime& pDate, TGetter pGetter) {
  try {
    raise_to(pDate, pGetter());
  } catch (const EOSError&) {
  }
}

}  // namespace

TSummarizingEnumerator::TSummarizingEnumerator(
    IHierarchicalEnumeratorPtr pNestedEnumerator,
    std::shared_ptr<TSummarizingEnumerator> pParentEnumerator, bool pFolderDateBasedOnFilesOnly)
    : TBaseNestedHierarchicalEnumerator(std::move(pNestedEnumerator)),
      fParentEnumerator(std::move(pParentEnumerator)),
      fFolderDateBasedOnFilesOnly(pFolderDateBasedOnFilesOnly) {}

std::shared_ptr<TSummarizingEnumerator> TSummarizingEnumerator::Create(
    IHierarchicalEnumeratorPtr pNestedEnumerator,
    std::shared_ptr<TSummarizingEnumerator> pParentEnumerator, bool pFolderDateBasedOnFilesOnly) {
  return std::make_shared<TSummarizingEnumerator>(
      std::move(pNestedEnumerator), std::move(pParentEnumerator), pFolderDateBasedOnFilesOnly);
}

IHierarchicalEnumeratorPtr TSummarizingEnumerator::WrapForListing(
    IHierarchicalEnumeratorPtr pEnumerator, const std::string& pRootPath, std::int32_t pMinLevel,
    std::int32_t& pStartLevel) {
  // A minimum level below 1 puts the root itself into the listing: the parent-folder level becomes
  // level 0 and the real enumerator becomes its child. Otherwise pStartLevel is left as it is. The
  // outermost summarizer has no parent and also dates folders by their own dates.
  if (pMinLevel < 1) {
    pEnumerator = TParentFolderEnumerator::Create(pRootPath, std::move(pEnumerator));
    pStartLevel = 0;
  }
  return Create(std::move(pEnumerator), nullptr, false);
}

IHierarchicalEnumeratorPtr TSummarizingEnumerator::Create(
    IHierarchicalEnumeratorPtr pNestedEnumerator) {
  // Each child level links to this one as its parent and inherits its date rule; this link is how
  // totals travel up.
  auto self = std::static_pointer_cast<TSummarizingEnumerator>(shared_from_this());
  return Create(std::move(pNestedEnumerator), std::move(self), fFolderDateBasedOnFilesOnly);
}

void TSummarizingEnumerator::TTotals::Add(const TTotals& pOther) {
  add_saturating(fPlainSize, pOther.fPlainSize);
  add_saturating(fSizeOnStorage, pOther.fSizeOnStorage);
  add_saturating(fNumberOfFiles, pOther.fNumberOfFiles);
  add_saturating(fNumberOfFolders, pOther.fNumberOfFolders);
  raise_to(fLastAccessDate, pOther.fLastAccessDate);
  raise_to(fLastChangeDate, pOther.fLastChangeDate);
}

// A folder adds only a count and, unless dates come from files only, its own dates. A file adds
// its sizes, a count and its dates. Because fChild is cleared for each item, a folder row shows
// zero totals until its child level has ended and reported.
bool TSummarizingEnumerator::Next() {
  const bool result = fNestedEnumerator->Next();
  if (result) {
    auto& item = *fNestedEnumerator;
    if (item.IsFolder()) {
      ++fSummarized.fNumberOfFolders;
      if (!fFolderDateBasedOnFilesOnly) {
        raise_to_date_of(fSummarized.fLastAccessDate, [&] { return item.GetLastAccessDate(); });
        raise_to_date_of(fSummarized.fLastChangeDate, [&] { return item.GetLastChangeDate(); });
      }
    } else {
      add_saturating(fSummarized.fPlainSize, item.GetSize());
      add_saturating(fSummarized.fSizeOnStorage, item.GetAllocated());
      ++fSummarized.fNumberOfFiles;
      raise_to_date_of(fSummarized.fLastAccessDate, [&] { return item.GetLastAccessDate(); });
      raise_to_date_of(fSummarized.fLastChangeDate, [&] { return item.GetLastChangeDate(); });
    }
    fChild = TTotals{};
  } else if (fParentEnumerator) {
    TTotals subtree = fSummarized;
    subtree.Add(fBelow);
    fParentEnumerator->AddChildTotals(subtree);
  }
  return result;
}

void TSummarizingEnumerator::AddChildTotals(const TTotals& pTotals) {
  fChild.Add(pTotals);
  // An access is never reported earlier than a change.
  if (!fChild.fLastAccessDate.IsEmpty()) raise_to(fChild.fLastAccessDate, pTotals.fLastChangeDate);
  // fChild serves only the current item, while fBelow keeps every report this level receives, so
  // the whole subtree reaches the parent at the end.
  fBelow.Add(pTotals);
}

std::int64_t TSummarizingEnumerator::GetSize() {
  // A folder's size is the sum of the files below it, never the folder entry's own size.
  return IsFolder() ? fChild.fPlainSize : fNestedEnumerator->GetSize();
}

std::int64_t TSummarizingEnumerator::GetAllocated() {
  return IsFolder() ? fChild.fSizeOnStorage : fNestedEnumerator->GetAllocated();
}

TQorFileTime TSummarizingEnumerator::FolderDate(TQorFileTime pChildDate,
                                                TQorFileTime pOwnDate) const {
  // Otherwise the later of the child date and the folder's own date wins.
  if (fFolderDateBasedOnFilesOnly) return pChildDate;
  // Compared as local date-times, as every date the listing shows.
  const auto child = sysutils::FileTimeToLocalDateTime(pChildDate);
  const auto own = sysutils::FileTimeToLocalDateTime(pOwnDate);
  return sysutils::LocalDateTimeToFileTime(child > own ? child : own);
}

TQorFileTime TSummarizingEnumerator::GetLastChangeDate() {
  // A file, or a folder with no dated item below it, keeps the nested date unchanged.
  if (!IsFolder() || fChild.fLastChangeDate.IsEmpty())
    return fNestedEnumerator->GetLastChangeDate();
  return FolderDate(fChild.fLastChangeDate, fNestedEnumerator->GetLastChangeDate());
}

TQorFileTime TSummarizingEnumerator::GetLastAccessDate() {
  if (!IsFolder() || fChild.fLastAccessDate.IsEmpty())
    return fNestedEnumerator->GetLastAccessDate();
  return FolderDate(fChild.fLastAccessDate, fNestedEnumerator->GetLastAccessDate());
}

// Numeric columns are answered from this object's values, so a folder reports its totals here; all
// other columns pass through to the nested enumerator.
std::int64_t TSummarizingEnumerator::GetPlainValue(const TShellColumnId& pViewType) {
  if (IsViewType(pViewType)) {
    switch (ViewType(pViewType)) {
      case TViewType::vt_Size:
        return GetSize();
      case TViewType::vt_Allocated:
        return GetAllocated();
      case TViewType::vt_LastChange:
        return static_cast<std::int64_t>(GetLastChangeDate().fValue);
      case TViewType::vt_LastAccess:
        return static_cast<std::int64_t>(GetLastAccessDate().fValue);
      case TViewType::vt_Files:
        return fChild.fNumberOfFiles;
      case TViewType::vt_Folders:
        return fChild.fNumberOfFolders;
      default:
        break;
    }
  }
  return fNestedEnumerator->GetPlainValue(pViewType);
}

std::string TSummarizingEnumerator::GetFormattedString(const TShellColumnId& pViewType) {
  if (IsViewType(pViewType)) {
    switch (ViewType(pViewType)) {
      case TViewType::vt_Size:
      case TViewType::vt_Allocated:
      case TViewType::vt_Files:
      case TViewType::vt_Folders:
      case TViewType::vt_LastChange:
      case TViewType::vt_LastAccess:
        // The base's texts over this object's values.
        return TBaseVariantMetaDataProvider::GetFormattedString(pViewType);
      default:
        break;
    }
  }
  return fNestedEnumerator->GetFormattedString(pViewType);
}

// Appends the two count columns to whatever columns the nested level offers.
TMetaDataArray TSummarizingEnumerator::GetAdditionalColumns() {
  TMetaDataArray columns = fNestedEnumerator->GetAdditionalColumns();
  columns.push_back(FromViewType(TViewType::vt_Files));
  columns.push_back(FromViewType(TViewType::vt_Folders));
  return columns;
}

}  // namespace qor::enumerators
