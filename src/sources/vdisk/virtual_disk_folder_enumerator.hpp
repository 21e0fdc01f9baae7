#pragma once
// The files and folders of one folder of a volume inside a disk image.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "enumerators/base_hierarchical_enumerator.hpp"
#include "sources/vdisk/virtual_disk.hpp"
#include "sources/vdisk/virtual_disk_storage_service.hpp"

namespace qor::enumerators {

// The references (inode, extent, MFT index, cluster) of the folders on the current path, the
// deepest first: a folder met again among them is a loop of the file system.
struct TVDiskFolderChain {
  std::uint64_t fRef = 0;
  std::shared_ptr<const TVDiskFolderChain> fParent;
  bool Contains(std::uint64_t pRef) const;
};

class TVirtualDiskFolderEnumerator : public TBaseVisualHierarchicalEnumerator {
 public:
  // pVolume: the index of the volume in the disk's list; pFolder: the folder's entry;
  // pInnerPath: its path inside the volume ("/", "/Docs/"); pDisplayPath: its full path as
  // listed ("image.iso/Iso9660/Docs/"); pParents: the folders above it in the volume.
  TVirtualDiskFolderEnumerator(std::shared_ptr<TVirtualDisk> pVirtualDisk, std::size_t pVolume,
                               TVDiskEntry pFolder, std::string pInnerPath,
                               std::string pDisplayPath,
                               std::shared_ptr<TVirtualDiskStorageService> pService,
                               const THierarchicalEnumeratorOptions& pOptions,
                               std::shared_ptr<const TVDiskFolderChain> pParents = nullptr);

  std::string ClassName() const override { return "TVirtualDiskFolderEnumerator"; }
  std::string ProtocolPrefix() const override { return "vdisk:"; }

  std::string GetEnumeratedPath() override { return fDisplayPath; }
  // Reads the folder on the first call; raises EOSError when the folder or its volume
  // cannot be read, or when it is one of the folders above it (a loop).
  bool Next() override;
  void Reset(THierarchicalEnumeratorFlags pFlags = heoDefault) override;
  std::shared_ptr<IHierarchicalEnumerator> GetChildHierarchicalEnumerator() override;

  std::string GetObjectName() override { return Current().fName; }
  std::string GetFullPath() override;
  TAttributes GetAttributes() override { return Current().fAttributes; }
  bool IsFolder() override { return Current().fFolder; }
  std::int64_t GetSize() override { return Current().fSize; }
  std::int64_t GetAllocated() override { return Current().fAllocated; }
  TQorFileTime GetLastAccessDate() override { return Current().fLastAccess; }
  TQorFileTime GetLastChangeDate() override { return Current().fLastChange; }
  TQorFileTime GetCreationDate() override { return Current().fCreation; }

  std::shared_ptr<IRemoteStorageService> GetRemoteStorageService() override { return fService; }
  const std::string& LinkTarget() const { return Current().fLinkTarget; }
  // The content of the current file (for the hash columns).
  std::shared_ptr<IReadStream> OpenContentStream();

 private:
  const TVDiskEntry& Current() const;
  IVDiskFileSystem& FileSystem();

  std::shared_ptr<TVirtualDisk> fVirtualDisk;
  std::size_t fVolume;
  TVDiskEntry fFolder;
  std::string fInnerPath;
  std::string fDisplayPath;
  std::shared_ptr<TVirtualDiskStorageService> fService;
  std::shared_ptr<const TVDiskFolderChain> fChain;  // this folder and those above it
  bool fLoop = false;
  std::optional<std::vector<TVDiskEntry>> fEntries;
  std::int64_t fIndex = -1;
};

}  // namespace qor::enumerators
