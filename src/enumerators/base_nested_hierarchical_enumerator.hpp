#pragma once
// The decorator base of the enumerators that change what another enumerator shows without
// enumerating anything themselves: every question goes to the wrapped enumerator.
#include <cstdint>
#include <memory>
#include <string>

#include "enumerators/base_variant_meta_data_provider.hpp"
#include "enumerators/enumerator_interfaces.hpp"

namespace qor::enumerators {

class TBaseNestedHierarchicalEnumerator
    : public TBaseVariantMetaDataProvider,
      public virtual IHierarchicalEnumerator,
      public virtual IRemoteStorageServiceProvider,
      public std::enable_shared_from_this<TBaseNestedHierarchicalEnumerator> {
 public:
  explicit TBaseNestedHierarchicalEnumerator(IHierarchicalEnumeratorPtr pNestedEnumerator);
  ~TBaseNestedHierarchicalEnumerator() override = default;

  std::string GetFormattedString(const TShellColumnId& pViewType) override;
  std::int64_t GetPlainValue(const TShellColumnId& pViewType) override;
  bool Next() override;
  void Reset(THierarchicalEnumeratorFlags pFlags = heoDefault) override;
  // The nested child wrapped by Create; null stays null.
  std::shared_ptr<IHierarchicalEnumerator> GetChildHierarchicalEnumerator() override;
  std::int64_t GetSize() override;
  std::int64_t GetAllocated() override;
  TQorFileTime GetLastAccessDate() override;
  TQorFileTime GetLastChangeDate() override;
  TMetaDataArray GetAdditionalColumns() override;

  // Always the nested enumerator's answers.
  std::string GetObjectName() final;
  std::string GetFullPath() final;
  TAttributes GetAttributes() final;
  bool IsFolder() final;

  // A new wrapper of this object's class around pNestedEnumerator.
  virtual IHierarchicalEnumeratorPtr Create(IHierarchicalEnumeratorPtr pNestedEnumerator) = 0;

  // Interfaces the wrapper lacks are asked of the nested enumerator, so that the storage
  // service of a wrapped root is still found.
  std::shared_ptr<IRemoteStorageService> GetRemoteStorageService() override;
  std::shared_ptr<void> QueryInterfaceById(const metadata::TGuid& pIid) override;

  const IHierarchicalEnumeratorPtr& NestedEnumerator() const { return fNestedEnumerator; }

 protected:
  IHierarchicalEnumeratorPtr fNestedEnumerator;
};

// The enumerator of class T behind an item, also through wrapping enumerators (folder rows);
// null when there is none.
template <class T>
T* InnermostOfClass(IMetaDataFormatter& pObject) {
  IMetaDataFormatter* current = &pObject;
  while (current) {
    if (auto* found = dynamic_cast<T*>(current)) return found;
    auto* nested = dynamic_cast<TBaseNestedHierarchicalEnumerator*>(current);
    current = nested ? nested->NestedEnumerator().get() : nullptr;
  }
  return nullptr;
}

}  // namespace qor::enumerators
