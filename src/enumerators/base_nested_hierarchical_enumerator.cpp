/*
 * Forwards every column and item question to the wrapped enumerator, so a subclass overrides only
 * what it changes. Children are re-wrapped through Create, so the decoration carries down every
 * level. Interface lookups try the wrapper first, then the wrapped object.
 */
#include "enumerators/base_nested_hierarchical_enumerator.hpp"

#include "sysutils/exceptions.hpp"

namespace qor::enumerators {

TBaseNestedHierarchicalEnumerator::TBaseNestedHierarchicalEnumerator(
    IHierarchicalEnumeratorPtr pNestedEnumerator)
    : fNestedEnumerator(std::move(pNestedEnumerator)) {
  // A null nested enumerator is refused here, so every forwarding call below can dereference
  // fNestedEnumerator without a check.
  if (!fNestedEnumerator) throw EInvalidArgumentValue("pNestedEnumerator", "nil");
}

std::string TBaseNestedHierarchicalEnumerator::GetFormattedString(const TShellColumnId& pViewType) {
  return fNestedEnumerator->GetFormattedString(pViewType);
}

std::int64_t TBaseNestedHierarchicalEnumerator::GetPlainValue(const TShellColumnId& pViewType) {
  return fNestedEnumerator->GetPlainValue(pViewType);
}

// The wrapper keeps no position of its own. Advancing and resetting act only on the nested cursor.
bool TBaseNestedHierarchicalEnumerator::Next() { return fNestedEnumerator->Next(); }

void TBaseNestedHierarchicalEnumerator::Reset(THierarchicalEnumeratorFlags pFlags) {
  fNestedEnumerator->Reset(pFlags);
}

std::shared_ptr<IHierarchicalEnumerator>
TBaseNestedHierarchicalEnumerator::GetChildHierarchicalEnumerator() {
  auto child = fNestedEnumerator->GetChildHierarchicalEnumerator();
  // A null child stays null, rather than becoming a wrapper around nothing.
  return child ? Create(std::move(child)) : nullptr;
}

std::int64_t TBaseNestedHierarchicalEnumerator::GetSize() { return fNestedEnumerator->GetSize(); }

std::int64_t TBaseNestedHierarchicalEnumerator::GetAllocated() {
  return fNestedEnumerator->GetAllocated();
}

TQorFileTime TBaseNestedHierarchicalEnumerator::GetLastAccessDate() {
  return fNestedEnumerator->GetLastAccessDate();
}

TQorFileTime TBaseNestedHierarchicalEnumerator::GetLastChangeDate() {
  return fNestedEnumerator->GetLastChangeDate();
}

TMetaDataArray TBaseNestedHierarchicalEnumerator::GetAdditionalColumns() {
  return fNestedEnumerator->GetAdditionalColumns();
}

std::string TBaseNestedHierarchicalEnumerator::GetObjectName() {
  return fNestedEnumerator->GetObjectName();
}

std::string TBaseNestedHierarchicalEnumerator::GetFullPath() {
  return fNestedEnumerator->GetFullPath();
}

TAttributes TBaseNestedHierarchicalEnumerator::GetAttributes() {
  return fNestedEnumerator->GetAttributes();
}

bool TBaseNestedHierarchicalEnumerator::IsFolder() { return fNestedEnumerator->IsFolder(); }

std::shared_ptr<IRemoteStorageService>
TBaseNestedHierarchicalEnumerator::GetRemoteStorageService() {
  // When the nested enumerator provides no storage service, the answer is null rather than an
  // exception.
  auto provider = std::dynamic_pointer_cast<IRemoteStorageServiceProvider>(fNestedEnumerator);
  return provider ? provider->GetRemoteStorageService() : nullptr;
}

std::shared_ptr<void> TBaseNestedHierarchicalEnumerator::QueryInterfaceById(
    const metadata::TGuid& pIid) {
  // The wrapper's own answer wins, and the nested enumerator is asked only if it is a
  // TBaseVariantMetaDataProvider. A chain of wrappers recurses, with each level trying itself
  // first.
  if (auto own = TBaseVariantMetaDataProvider::QueryInterfaceById(pIid)) return own;
  auto provider = std::dynamic_pointer_cast<TBaseVariantMetaDataProvider>(fNestedEnumerator);
  return provider ? provider->QueryInterfaceById(pIid) : nullptr;
}

}  // namespace qor::enumerators
