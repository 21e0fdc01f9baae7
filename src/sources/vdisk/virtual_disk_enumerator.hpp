#pragma once
// The root of a disk image: one folder item per volume ("image.vhdx/Volume{…}/"); the files
// of a volume are listed by TVirtualDiskFolderEnumerator.
#include <cstdint>
#include <memory>
#include <string>

#include "enumerators/base_hierarchical_enumerator.hpp"
#include "enumerators/hierarchical_enumerator_factory.hpp"
#include "sources/vdisk/virtual_disk.hpp"
#include "sources/vdisk/virtual_disk_storage_service.hpp"

namespace qor::enumerators {

class TVirtualDiskEnumerator : public TBaseVisualHierarchicalEnumerator {
 public:
  TVirtualDiskEnumerator(const std::string& pPath, const THierarchicalEnumeratorOptions& pOptions);

  // Claims an image file by its extension (".iso", ".vhd", ".vhdx", ignoring case), after
  // removing a trailing delimiter; an existing folder of that name is not claimed. The image
  // is not opened here: a missing or unreadable one fails at the first Next.
  static std::shared_ptr<IHierarchicalEnumerator> CreateForPath(
      std::string& pPath, const THierarchicalEnumeratorOptions& pOptions);
  static THierarchicalEnumeratorClass EnumeratorClass();

  std::string ClassName() const override { return "TVirtualDiskEnumerator"; }
  std::string ProtocolPrefix() const override { return "vdisk:"; }

  std::string GetEnumeratedPath() override { return fVirtualDisk->Path(); }
  bool Next() override;
  void Reset(THierarchicalEnumeratorFlags pFlags = heoDefault) override;
  std::shared_ptr<IHierarchicalEnumerator> GetChildHierarchicalEnumerator() override;

  std::string GetObjectName() override;
  std::string GetFullPath() override;
  TAttributes GetAttributes() override { return kFileAttributeDirectory; }
  bool IsFolder() override { return true; }
  std::int64_t GetSize() override { return 0; }
  std::int64_t GetAllocated() override { return 0; }
  TQorFileTime GetLastAccessDate() override { return Current().fRoot.fLastAccess; }
  TQorFileTime GetLastChangeDate() override { return Current().fRoot.fLastChange; }
  TQorFileTime GetCreationDate() override { return Current().fRoot.fCreation; }

  std::shared_ptr<IRemoteStorageService> GetRemoteStorageService() override;
  const std::shared_ptr<TVirtualDisk>& VirtualDisk() const { return fVirtualDisk; }

 private:
  const TVDiskVolume& Current();

  std::shared_ptr<TVirtualDisk> fVirtualDisk;
  std::shared_ptr<TVirtualDiskStorageService> fService;
  std::int64_t fVolumeIndex = -1;
};

}  // namespace qor::enumerators
