/*
 * Lists one folder of a volume inside an image, and reads the folder's entries only on the first
 * Next. Each enumerator holds the shared TVirtualDisk, the index of its volume and the folder's
 * own entry. A child is made from a folder entry: its inner path and display path are extended by
 * the entry's name, and it gets the TVDiskFolderChain of references above it. The constructor
 * checks that chain, so a folder that repeats one of its ancestors is refused at Next instead of
 * being descended into without end.
 */
#include "sources/vdisk/virtual_disk_folder_enumerator.hpp"

#include "sysutils/exceptions.hpp"

namespace qor::enumerators {

// The walk starts with this link itself; for the chain 40 → 12 → 5, pRef 12 gives true and pRef 7
// gives false.
bool TVDiskFolderChain::Contains(std::uint64_t pRef) const {
  for (const auto* link = this; link; link = link->fParent.get())
    if (link->fRef == pRef) return true;
  return false;
}

TVirtualDiskFolderEnumerator::TVirtualDiskFolderEnumerator(
    std::shared_ptr<TVirtualDisk> pVirtualDisk, std::size_t pVolume, TVDiskEntry pFolder,
    std::string pInnerPath, std::string pDisplayPath,
    std::shared_ptr<TVirtualDiskStorageService> pService,
    const THierarchicalEnumeratorOptions& pOptions,
    std::shared_ptr<const TVDiskFolderChain> pParents)
    : TBaseVisualHierarchicalEnumerator(pOptions),
      fVirtualDisk(std::move(pVirtualDisk)),
      fVolume(pVolume),
      fFolder(std::move(pFolder)),
      fInnerPath(std::move(pInnerPath)),
      fDisplayPath(std::move(pDisplayPath)),
      fService(std::move(pService)) {
  // A damaged record's reference means nothing; its listing fails anyway.
  fLoop = !fFolder.fDamaged && pParents && pParents->Contains(fFolder.fRef);
  // The link is built even for a looping or damaged folder, and this folder's reference goes in
  // front of its parents' references, so its children are checked against it too.
  fChain = std::make_shared<const TVDiskFolderChain>(
      TVDiskFolderChain{fFolder.fRef, std::move(pParents)});
}

IVDiskFileSystem& TVirtualDiskFolderEnumerator::FileSystem() {
  // at() throws std::out_of_range for a bad index. A volume without a reader becomes an EOSError
  // that carries the stored code and message.
  const auto& volume = fVirtualDisk->Volumes().at(fVolume);
  if (!volume.fFileSystem) throw EOSError::with_message(volume.fError, volume.fErrorMessage);
  return *volume.fFileSystem;
}

bool TVirtualDiskFolderEnumerator::Next() {
  if (!fEntries) {
    // The checks run in this order: damaged, then loop, then the read. If ReadFolder throws,
    // fEntries stays empty, so the next Next tries the read again.
    if (fFolder.fDamaged) throw EOSError(platform::kErrorFileCorrupt, fDisplayPath);
    // A folder that links back to one above it would be listed without end.
    if (fLoop) throw EOSError(platform::kErrorCantResolveFilename, fDisplayPath, "Folder loop.");
    fEntries = FileSystem().ReadFolder(fFolder, fInnerPath);
  }
  // The same walk from -1 as the volume list; after the end the index is parked at the size.
  if (fIndex + 1 < static_cast<std::int64_t>(fEntries->size())) {
    ++fIndex;
    return true;
  }
  fIndex = static_cast<std::int64_t>(fEntries->size());
  return false;
}

void TVirtualDiskFolderEnumerator::Reset(THierarchicalEnumeratorFlags pFlags) {
  fIndex = -1;
  // Dropping the entries makes the next Next read the folder again.
  fEntries.reset();
  TBaseVisualHierarchicalEnumerator::Reset(pFlags);
}

const TVDiskEntry& TVirtualDiskFolderEnumerator::Current() const {
  // Calling this before the first Next, or after the end, throws instead of indexing.
  if (!fEntries || fIndex < 0 || fIndex >= static_cast<std::int64_t>(fEntries->size()))
    throw EInvalidArgumentValue("fIndex", std::to_string(fIndex));
  return (*fEntries)[static_cast<std::size_t>(fIndex)];
}

std::string TVirtualDiskFolderEnumerator::GetFullPath() {
  const auto& entry = Current();
  // A folder "Docs" under "image.iso/Iso9660/" gives "image.iso/Iso9660/Docs/", while a file gets
  // no trailing delimiter.
  return IncludePathDelimiter(fDisplayPath) + entry.fName +
         (entry.fFolder ? GetPathDelimiter() : std::string());
}

std::shared_ptr<IHierarchicalEnumerator>
TVirtualDiskFolderEnumerator::GetChildHierarchicalEnumerator() {
  const auto& entry = Current();
  if (!entry.fFolder) return nullptr;
  // The inner path "/" and the entry "Docs" give "/Docs/"; fChain lets the child see every folder
  // above it.
  return std::make_shared<TVirtualDiskFolderEnumerator>(
      fVirtualDisk, fVolume, entry, fInnerPath + entry.fName + "/", GetFullPath(), fService,
      ChildOptions(), fChain);
}

std::shared_ptr<IReadStream> TVirtualDiskFolderEnumerator::OpenContentStream() {
  // This throws through FileSystem when the volume has no reader.
  return FileSystem().OpenContent(Current());
}

}  // namespace qor::enumerators
