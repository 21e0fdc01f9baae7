#pragma once
// Turns a root path into a level of one item, the root folder itself, whose child
// enumerator is the real enumerator of the root; the listing uses it to give the root
// folder a row of its own. The values of that row come from the root's metadata supplier.
#include <cstdint>
#include <memory>
#include <string>

#include "enumerators/enumerator_interfaces.hpp"

namespace qor::enumerators {

class TParentFolderEnumerator : public virtual IHierarchicalEnumerator {
 public:
  TParentFolderEnumerator(std::string pPath, IHierarchicalEnumeratorPtr pChildEnumerator);
  static std::shared_ptr<TParentFolderEnumerator> Create(
      std::string pPath, IHierarchicalEnumeratorPtr pChildEnumerator);

  // True once, then false.
  bool Next() override;
  // Back to before the single item; the flags are ignored.
  void Reset(THierarchicalEnumeratorFlags pFlags = heoDefault) override;
  // The root's enumerator, the same object every time.
  std::shared_ptr<IHierarchicalEnumerator> GetChildHierarchicalEnumerator() override;

  // The last component of the path, or the whole path when it has none ("/", "/data/").
  std::string GetObjectName() override;
  std::string GetFullPath() override;
  TAttributes GetAttributes() override;
  bool IsFolder() override;
  std::int64_t GetSize() override;
  std::int64_t GetAllocated() override;
  TQorFileTime GetLastAccessDate() override;
  TQorFileTime GetLastChangeDate() override;
  TMetaDataArray GetAdditionalColumns() override;

  std::string GetFormattedString(const TShellColumnId& pViewType) override;
  // The supplier's value as a number (0 when it has none); kNullValue without a supplier.
  std::int64_t GetPlainValue(const TShellColumnId& pViewType) override;

 private:
  // The child's storage service when it supplies values, else the child itself when it
  // does; looked up again while there is none.
  std::shared_ptr<IMetaDataSupplier> MetaDataSupplier();

  IHierarchicalEnumeratorPtr fChildEnumerator;
  bool fHasNext = true;
  std::string fPath;
  std::shared_ptr<IMetaDataSupplier> fMetaDataSupplier;
};

}  // namespace qor::enumerators
