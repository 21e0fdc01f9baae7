/*
 * Lists the volumes of one disk image as folder rows and hands each volume on to a
 * TVirtualDiskFolderEnumerator. The constructor takes the TVirtualDisk and storage service of a
 * root enumerator over the same path, or else makes a new, unopened image. The image is read
 * lazily: Volumes() opens it the first time Next or Current asks for it. Next moves fVolumeIndex
 * from -1 up to the volume count, Current checks that index, and GetChildHierarchicalEnumerator
 * starts a folder enumerator at the volume's root "/" with the shared disk and service.
 */
#include "sources/vdisk/virtual_disk_enumerator.hpp"

#include "diagnostics/common_message_manager.hpp"
#include "platform/files.hpp"
#include "platform/path_kind.hpp"
#include "sources/vdisk/virtual_disk_folder_enumerator.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {

TVirtualDiskEnumerator::TVirtualDiskEnumerator(const std::string& pPath,
                                               const THierarchicalEnumeratorOptions& pOptions)
    : TBaseVisualHierarchicalEnumerator(pOptions) {
  // A child of a root over the same image shares the root's opened image.
  if (auto root = std::dynamic_pointer_cast<TVirtualDiskEnumerator>(pOptions.RootEnumerator);
      root && root->fVirtualDisk->Path() == pPath) {
    // Sharing the pointer means the whole tree uses one TVirtualDisk, so the image is opened and
    // its volumes found once rather than once for each child.
    fVirtualDisk = root->fVirtualDisk;
    fService = root->fService;
  }
  // Nothing is read here; a missing image fails only when Volumes() is first called.
  if (!fVirtualDisk) fVirtualDisk = std::make_shared<TVirtualDisk>(pPath);
}

std::shared_ptr<IHierarchicalEnumerator> TVirtualDiskEnumerator::CreateForPath(
    std::string& pPath, const THierarchicalEnumeratorOptions& pOptions) {
  // The path is rewritten only when claimed: the next class must see it unchanged.
  std::string path = pPath;
  // The size check keeps a lone delimiter, so "a.iso//" becomes "a.iso" while "/" stays "/".
  while (path.size() > 1 && (path.back() == '/' || path.back() == platform::kPathDelimiter))
    path.pop_back();
  // A folder that happens to be named "x.iso" is not claimed, so it is left for the other
  // enumerator classes.
  if (TVirtualDisk::KindOf(path) == TVirtualDisk::TImageKind::ikNone ||
      platform::path_kind(path) == platform::TPathKind::pkFolder)
    return nullptr;
  pPath = path;
  return std::make_shared<TVirtualDiskEnumerator>(pPath, pOptions);
}

THierarchicalEnumeratorClass TVirtualDiskEnumerator::EnumeratorClass() {
  // The name and prefix match ClassName and ProtocolPrefix.
  return {"TVirtualDiskEnumerator", "vdisk:", &TVirtualDiskEnumerator::CreateForPath};
}

std::shared_ptr<IRemoteStorageService> TVirtualDiskEnumerator::GetRemoteStorageService() {
  // The service is made on the first request and then kept for the life of this enumerator.
  if (!fService) fService = std::make_shared<TVirtualDiskStorageService>(fVirtualDisk->Path());
  return fService;
}

bool TVirtualDiskEnumerator::Next() {
  const auto& volumes = fVirtualDisk->Volumes();
  // With 3 volumes the index goes 0, 1, 2; the fourth call sets it to 3 and returns false, so
  // Current throws after the end. Volumes() may throw here if the image cannot be opened.
  if (fVolumeIndex + 1 < static_cast<std::int64_t>(volumes.size())) {
    ++fVolumeIndex;
    return true;
  }
  fVolumeIndex = static_cast<std::int64_t>(volumes.size());
  return false;
}

void TVirtualDiskEnumerator::Reset(THierarchicalEnumeratorFlags pFlags) {
  // The volume list is kept, so a reset does not reopen the image.
  fVolumeIndex = -1;
  TBaseVisualHierarchicalEnumerator::Reset(pFlags);
}

const TVDiskVolume& TVirtualDiskEnumerator::Current() {
  const auto& volumes = fVirtualDisk->Volumes();
  if (fVolumeIndex < 0 || fVolumeIndex >= static_cast<std::int64_t>(volumes.size()))
    throw EInvalidArgumentValue("fVolumeIndex", std::to_string(fVolumeIndex));
  return volumes[static_cast<std::size_t>(fVolumeIndex)];
}

std::string TVirtualDiskEnumerator::GetObjectName() { return Current().fName; }

std::string TVirtualDiskEnumerator::GetFullPath() {
  // For the volume "Udf" of "image.iso" this gives "image.iso/Udf/"; the trailing delimiter marks
  // the row as a folder.
  return IncludePathDelimiter(fVirtualDisk->Path()) + Current().fName + GetPathDelimiter();
}

std::shared_ptr<IHierarchicalEnumerator> TVirtualDiskEnumerator::GetChildHierarchicalEnumerator() {
  const auto& volume = Current();
  // What is missing of the volume, and why it cannot be read at all, are reported once, here;
  // the volume keeps its row.
  if (!volume.fWarning.empty()) diagnostics::TCommonMessageManager::WriteError(volume.fWarning);
  // The volume still has its row, but it gets no child, so the walk goes on with the next volume.
  if (!volume.fFileSystem) {
    diagnostics::TCommonMessageManager::WriteError(volume.fErrorMessage);
    return nullptr;
  }
  // This makes sure fService exists before it is handed to the child.
  GetRemoteStorageService();
  // The child is given the volume's index rather than a reference, and looks the volume up again
  // in the shared disk.
  return std::make_shared<TVirtualDiskFolderEnumerator>(
      fVirtualDisk, static_cast<std::size_t>(fVolumeIndex), volume.fRoot, "/", GetFullPath(),
      fService, ChildOptions());
}

}  // namespace qor::enumerators
