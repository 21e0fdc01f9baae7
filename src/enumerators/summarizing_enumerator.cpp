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
  if (pMinLevel < 1) {
    pEnumerator = TParentFolderEnumerator::Create(pRootPath, std::move(pEnumerator));
    pStartLevel = 0;
  }
  return Create(std::move(pEnumerator), nullptr, false);
}

IHierarchicalEnumeratorPtr TSummarizingEnumerator::Create(
    IHierarchicalEnumeratorPtr pNestedEnumerator) {
  auto self = std::static_pointer_cast<TSummarizingEnumerator>(shared_from_this());
  return Create(std::move(pNestedEnumerator), std::move(self), fFolderDateBasedOnFilesOnly);
}

bool TSummarizingEnumerator::Next() {
  const bool result = fNestedEnumerator->Next();
  if (result) {
    auto& item = *fNestedEnumerator;
    if (item.IsFolder()) {
      ++fSummarizedNumberOfFolders;
      if (!fFolderDateBasedOnFilesOnly) {
        raise_to_date_of(fSummarizedLastAccessDate, [&] { return item.GetLastAccessDate(); });
        raise_to_date_of(fSummarizedLastChangeDate, [&] { return item.GetLastChangeDate(); });
      }
    } else {
      add_saturating(fSummarizedPlainSize, item.GetSize());
      add_saturating(fSummarizedSizeOnStorage, item.GetAllocated());
      ++fSummarizedNumberOfFiles;
      raise_to_date_of(fSummarizedLastAccessDate, [&] { return item.GetLastAccessDate(); });
      raise_to_date_of(fSummarizedLastChangeDate, [&] { return item.GetLastChangeDate(); });
    }
    fChildPlainSize = fChildSizeOnStorage = fChildNumberOfFiles = fChildNumberOfFolders = 0;
    fChildLastAccessDate = fChildLastChangeDate = TQorFileTime{};
  } else if (fParentEnumerator) {
    std::int64_t plain_size = fSummarizedPlainSize;
    add_saturating(plain_size, fBelowPlainSize);
    std::int64_t size_on_storage = fSummarizedSizeOnStorage;
    add_saturating(size_on_storage, fBelowSizeOnStorage);
    TQorFileTime last_access = fSummarizedLastAccessDate;
    raise_to(last_access, fBelowLastAccessDate);
    TQorFileTime last_change = fSummarizedLastChangeDate;
    raise_to(last_change, fBelowLastChangeDate);
    fParentEnumerator->AddChildTotals(plain_size, size_on_storage,
                                      fSummarizedNumberOfFiles + fBelowNumberOfFiles,
                                      fSummarizedNumberOfFolders + fBelowNumberOfFolders,
                                      last_access, last_change);
  }
  return result;
}

void TSummarizingEnumerator::AddChildTotals(std::int64_t pPlainSize, std::int64_t pSizeOnStorage,
                                            std::int64_t pNumberOfFiles,
                                            std::int64_t pNumberOfFolders,
                                            TQorFileTime pLastAccessDate,
                                            TQorFileTime pLastChangeDate) {
  add_saturating(fChildPlainSize, pPlainSize);
  add_saturating(fChildSizeOnStorage, pSizeOnStorage);
  fChildNumberOfFiles += pNumberOfFiles;
  fChildNumberOfFolders += pNumberOfFolders;
  raise_to(fChildLastAccessDate, pLastAccessDate);
  // An access is never reported earlier than a change.
  if (!fChildLastAccessDate.IsEmpty()) raise_to(fChildLastAccessDate, pLastChangeDate);
  raise_to(fChildLastChangeDate, pLastChangeDate);
  add_saturating(fBelowPlainSize, pPlainSize);
  add_saturating(fBelowSizeOnStorage, pSizeOnStorage);
  fBelowNumberOfFiles += pNumberOfFiles;
  fBelowNumberOfFolders += pNumberOfFolders;
  raise_to(fBelowLastAccessDate, pLastAccessDate);
  raise_to(fBelowLastChangeDate, pLastChangeDate);
}

std::int64_t TSummarizingEnumerator::GetSize() {
  return IsFolder() ? fChildPlainSize : fNestedEnumerator->GetSize();
}

std::int64_t TSummarizingEnumerator::GetAllocated() {
  return IsFolder() ? fChildSizeOnStorage : fNestedEnumerator->GetAllocated();
}

TQorFileTime TSummarizingEnumerator::FolderDate(TQorFileTime pChildDate,
                                                TQorFileTime pOwnDate) const {
  if (fFolderDateBasedOnFilesOnly) return pChildDate;
  // Compared as local date-times, as every date the listing shows.
  const auto child = sysutils::FileTimeToLocalDateTime(pChildDate);
  const auto own = sysutils::FileTimeToLocalDateTime(pOwnDate);
  return sysutils::LocalDateTimeToFileTime(child > own ? child : own);
}

TQorFileTime TSummarizingEnumerator::GetLastChangeDate() {
  if (!IsFolder() || fChildLastChangeDate.IsEmpty()) return fNestedEnumerator->GetLastChangeDate();
  return FolderDate(fChildLastChangeDate, fNestedEnumerator->GetLastChangeDate());
}

TQorFileTime TSummarizingEnumerator::GetLastAccessDate() {
  if (!IsFolder() || fChildLastAccessDate.IsEmpty()) return fNestedEnumerator->GetLastAccessDate();
  return FolderDate(fChildLastAccessDate, fNestedEnumerator->GetLastAccessDate());
}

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
        return fChildNumberOfFiles;
      case TViewType::vt_Folders:
        return fChildNumberOfFolders;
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

TMetaDataArray TSummarizingEnumerator::GetAdditionalColumns() {
  TMetaDataArray columns = fNestedEnumerator->GetAdditionalColumns();
  columns.push_back(FromViewType(TViewType::vt_Files));
  columns.push_back(FromViewType(TViewType::vt_Folders));
  return columns;
}

}  // namespace qor::enumerators
