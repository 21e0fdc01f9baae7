/*
 * Walks one folder level with a directory stream, stat-ing each entry, and gives each child
 * enumerator the open stream or, once it is closed, a path to reopen by. Open runs lazily from the
 * first Next. If the process-wide count of kept streams has reached the walk's budget, the folder
 * is read whole into the shared TLegacyFolder and its stream is closed, and Next then serves the
 * cached entries. Reaching the end calls Reset, which closes the level. A single-object mode set
 * up by CreateForObject yields one item loaded by its path.
 */
#include "sources/folders/file_system_enumerator.hpp"

#include <atomic>

#include "sources/folders/folder_handle.hpp"
#include "sysutils/exceptions.hpp"
#include "sysutils/privileges.hpp"

namespace qor::enumerators {

using platform::TEntryType;

namespace {

// Drops every trailing delimiter but keeps a lone root: "/a/b//" gives "/a/b", and "/" stays "/".
std::string strip_trailing_delimiters(std::string p) {
  while (p.size() > 1 && p.back() == platform::kPathDelimiter) p.pop_back();
  return p;
}

// Rounds up to a whole number of clusters, for example 5000 with 4096 gives 8192. A cluster size
// of zero or less leaves the value unchanged.
std::int64_t round_up(std::int64_t pValue, std::int64_t pCluster) {
  if (pCluster <= 0 || pValue % pCluster == 0) return pValue;
  return (pValue / pCluster + 1) * pCluster;
}

// Folder streams the legacy walks keep open (one walk at a time per process, so one count).
std::atomic<std::size_t> g_open_folders{0};

}  // namespace

// The stream is moved in even when false is returned, so ReadWhole can still drain it. The counter
// is raised only when the stream is kept, and fCounted makes sure Close lowers it just once.
bool TLegacyFolder::Keep(platform::TDirStream pDir) {
  fDir = std::move(pDir);
  if (g_open_folders.load() >= ProcessDescriptorBudget().fWalk) return false;
  ++g_open_folders;
  fCounted = true;
  return true;
}

void TLegacyFolder::Close() {
  fDir.Close();
  if (fCounted) --g_open_folders;
  fCounted = false;
}

TCustomFileSystemEnumerator::TCustomFileSystemEnumerator(std::string pPath,
                                                         THierarchicalEnumeratorOptions pOptions)
    : TBaseFileSystemEnumerator(std::move(pPath), std::move(pOptions)) {}

// The stored init keeps the parent folder reference and entry name that Open uses. Its path is
// cleared after being moved into the base, so the copy holds none.
TCustomFileSystemEnumerator::TCustomFileSystemEnumerator(TChildInit pInit,
                                                         THierarchicalEnumeratorOptions pOptions)
    : TBaseFileSystemEnumerator(std::move(pInit.fPath), std::move(pOptions)) {
  fParentWasSymLink = pInit.fParentWasSymLink;
  fClusterSize = pInit.fClusterSize;
  SetPathNode(pInit.fPathNode);
  pInit.fPath.clear();
  fChild = std::move(pInit);
}

bool TCustomFileSystemEnumerator::Open() {
  if (fOptions.Flags.contains(heoForceUserImpersonation)) throw EOSError(1326, FolderPath());
  platform::TOpenFolderOptions options;
  // When the parent's stream is still open, the child opens relative to it, following a link only
  // if it was entered through one. Otherwise it opens by its full path.
  auto open = [&]() -> platform::Result<platform::TDirStream> {
    if (fChild && fChild->fParentFolder && fChild->fParentFolder->fDir.valid()) {
      options.fFollowLinks = fChild->fParentWasSymLink;
      return platform::TDirStream::Open(fChild->fParentFolder->fDir.fd(), fChild->fName, options);
    }
    // A root is opened through a link; a child (whose parent was read whole) only when it
    // was entered as one.
    options.fFollowLinks = !fChild || fChild->fParentWasSymLink;
    return platform::TDirStream::Open(platform::kCurrentFolderFd, strip_trailing_delimiters(FolderPath()),
                                      options);
  };
  auto dir = open();
  // An access-denied error is retried once, and only when heoUseBackupPrivilege is not set and the
  // privilege request succeeds.
  if (!dir && IsAccessDeniedError(dir.error()) && !fOptions.Flags.contains(heoUseBackupPrivilege) &&
      sysutils::TPrivilege::RequestBackupPrivilege())
    dir = open();
  if (!dir) {
    platform::ErrorCode code = dir.error();
    // A missing folder ends the level quietly, while other errors are raised. Not-a-directory is
    // reported as path-not-found.
    if (code == platform::kErrorFileNotFound || code == platform::kErrorPathNotFound) return false;
    if (code == platform::kErrorDirectory) code = platform::kErrorPathNotFound;
    throw EOSError(code, FolderPath());
  }
  fPath = IncludePathDelimiter(FolderPath());
  fFolder = std::make_shared<TLegacyFolder>();
  // Over budget, the level is read at once and its stream closed.
  if (!fFolder->Keep(std::move(dir.value()))) ReadWhole();
  return true;
}

void TCustomFileSystemEnumerator::ReadWhole() {
  // Each entry is cached with its stat and attributes, so the level needs no stream afterwards.
  // Closing the stream lowers the kept-stream count.
  for (platform::TDirEntry entry; fFolder->fDir.Next(entry);) {
    if (entry.fName == "." || entry.fName == "..") continue;
    std::string name(entry.fName);
    // An entry that vanished since the folder was read is passed over.
    if (!LoadEntry(fFolder->fDir.fd(), name)) continue;
    fFolder->fEntries.push_back({std::move(name), fStat, fAttributes});
  }
  fFolder->Close();
  fFolder->fRead = true;
}

void TCustomFileSystemEnumerator::Close() {
  // Children that still need the stream keep their own reference and reopen by path.
  if (fFolder) fFolder->Close();
  fFolder.reset();
  fHaveEntry = false;
  // Going back up: the parent level continues with this level's text.
  if (fChild) HandPathBack();
}

platform::Result<int> TCustomFileSystemEnumerator::ItemFolderFd() {
  // Without an open stream, the item is reached from the current folder by its full path, which
  // ItemName supplies.
  if (fSingleObjectOnly || !fFolder || !fFolder->fDir.valid()) return platform::kCurrentFolderFd;
  return fFolder->fDir.fd();
}

std::string TCustomFileSystemEnumerator::ItemName() {
  if (fSingleObjectOnly) return fObjectPath;
  // A folder's full path ends in a delimiter, so it is stripped to name the item.
  if (fFolder && !fFolder->fDir.valid()) return strip_trailing_delimiters(GetFullPath());
  return fName;
}

bool TCustomFileSystemEnumerator::LoadEntry(int pDirFd, const std::string& pName) {
  // The entry is stat-ed without following links. A symlink gets a second, following stat only to
  // learn whether its target is a folder.
  auto st = platform::StatAt(pDirFd, pName, platform::sfAll);
  if (!st) return false;
  fStat = st.value();
  bool link_to_folder = false;
  if (fStat.fType == TEntryType::etSymlink) {
    auto target = platform::StatAt(pDirFd, pName, platform::sfType, true);
    link_to_folder = target && target->fType == TEntryType::etDirectory;
  }
  // Keeps the last path component, so "/a/b.txt" gives "b.txt".
  std::string name = pName.substr(pName.find_last_of(platform::kPathDelimiter) + 1);
  if (pName.find(platform::kPathDelimiter) == std::string::npos) name = pName;
  fAttributes = AttributesFromStat(fStat, name, link_to_folder, ClusterSize());
  // The has-streams flag is always cleared here. Only CheckHardLinksAndADS sets it again.
  fAttributes &= ~kFileAttributeHasADS;
  if (fAttributes & kFileAttributeRecallOnDataAccess) fAttributes |= kFileAttributeOffline;
  return true;
}

bool TCustomFileSystemEnumerator::Next() {
  ClearItemState();
  // In single-object mode the first call loads fObjectPath and the second returns false and
  // re-arms, so a third call loads the object again.
  if (fSingleObjectOnly) {
    if (fSingleObjectDone) {
      fHaveEntry = false;
      fSingleObjectDone = false;
      return false;
    }
    fSingleObjectDone = true;
    fHaveEntry = LoadEntry(platform::kCurrentFolderFd, fObjectPath);
    if (fHaveEntry)
      fName = fObjectPath.substr(fObjectPath.find_last_of(platform::kPathDelimiter) + 1);
    return fHaveEntry;
  }
  if (!fFolder && !Open()) return false;
  // Cached entries are handed out in order, and their names are moved out. At the end, Reset
  // closes the level.
  if (fFolder->fRead) {
    if (fFolder->fNext == fFolder->fEntries.size()) {
      Reset(heoDefault);
      return false;
    }
    auto& entry = fFolder->fEntries[fFolder->fNext++];
    fName = std::move(entry.fName);
    fStat = entry.fStat;
    fAttributes = entry.fAttributes;
    fHaveEntry = true;
    return true;
  }
  for (;;) {
    platform::TDirEntry entry;
    if (!fFolder->fDir.Next(entry)) {
      Reset(heoDefault);
      return false;
    }
    if (entry.fName == "." || entry.fName == "..") continue;
    std::string name(entry.fName);
    // An entry that vanished since the folder was read is passed over.
    if (!LoadEntry(fFolder->fDir.fd(), name)) continue;
    fName = std::move(name);
    fHaveEntry = true;
    return true;
  }
}

void TCustomFileSystemEnumerator::Reset(THierarchicalEnumeratorFlags pFlags) {
  Close();
  fReparsePointTag = 0xFFFFFFFF;
  TBaseFileSystemEnumerator::Reset(pFlags);
}

std::string TCustomFileSystemEnumerator::GetObjectName() {
  if (!fHaveEntry)
    throw EInvalidOperation("This enumerator does not have a current object. Did you call Next()?");
  return fName;
}

std::string TCustomFileSystemEnumerator::GetFullPath() {
  if (fFullPath.empty()) {
    // The full path is built once per item and cached. A folder's path always ends in a delimiter.
    fFullPath = fSingleObjectOnly ? fObjectPath : IncludePathDelimiter(FolderPath()) + GetObjectName();
    if (IsFolder()) fFullPath = IncludePathDelimiter(fFullPath);
  }
  return fFullPath;
}

TAttributes TCustomFileSystemEnumerator::GetAttributes() {
  // With heoTrackHardLinksAndADS, every call recounts links and streams and may add the
  // has-streams flag.
  if (fHaveEntry && fOptions.Flags.contains(heoTrackHardLinksAndADS)) CheckHardLinksAndADS();
  return fHaveEntry ? fAttributes : 0;
}

bool TCustomFileSystemEnumerator::CheckHardLinksAndADS() {
  bool result = CountHardLinksAndStreams(true);
  if (result) fAttributes |= kFileAttributeHasADS;
  return result;
}

std::int64_t TCustomFileSystemEnumerator::GetSize() {
  // Folders and symlinks report size 0.
  if (!fHaveEntry || IsFolder() || ItemIsLink()) return 0;
  return fStat.fSize;
}

std::int64_t TCustomFileSystemEnumerator::GetAllocated() {
  if (!fHaveEntry || ItemIsLink()) return 0;
  const bool track = fOptions.Flags.contains(heoTrackHardLinksAndADS);
  std::int64_t size = GetSize();
  std::int64_t v = size;
  // The on-disk allocation is used when the item is compressed or tracking is on. A file that
  // occupies less than its size is marked compressed unless it is sparse or offline.
  if ((fAttributes & kFileAttributeCompressed) || track) {
    std::int64_t s = IsFolder() ? 0 : fStat.fAllocated;
    v = s;
    if (s < size && !(fAttributes & (kFileAttributeSparseFile | kFileAttributeOffline)))
      fAttributes |= kFileAttributeCompressed;
  }
  const std::int64_t c = ClusterSize();
  if (track && CheckHardLinksAndADS()) {
    v += fADSSize;
    // Shared allocation is split among the hard links. For example, 8192 allocated with 2 links
    // gives 4096 each.
    if (fNumberOfHardLinks > 1) return round_up(v, c) / fNumberOfHardLinks;
  }
  return round_up(v, c);
}

std::shared_ptr<IHierarchicalEnumerator> TCustomFileSystemEnumerator::MakeChild(
    TChildInit pInit) {
  return std::make_shared<TCustomFileSystemEnumerator>(std::move(pInit), ChildOptions());
}

std::shared_ptr<IHierarchicalEnumerator>
TCustomFileSystemEnumerator::GetChildHierarchicalEnumerator() {
  if (!fHaveEntry || !IsFolder() || !ShouldEnterFolder()) return nullptr;
  TChildInit init;
  // A single-object parent has no stream to share, so its child opens by path.
  if (!fSingleObjectOnly) {
    init.fParentFolder = fFolder;
    init.fName = fName;
  }
  if (fSingleObjectOnly) {
    init.fPath = IncludePathDelimiter(GetFullPath());
  } else {
    // Called only to fill fFullPath before TakeChildPath runs.
    GetFullPath();
    init.fPath = TakeChildPath(init.fPathNode);
  }
  init.fParentWasSymLink = ItemIsLink();
  // A folder entered through a link gets cluster size 0 instead of inheriting the parent's value.
  init.fClusterSize = init.fParentWasSymLink ? 0 : fClusterSize;
  return MakeChild(std::move(init));
}

std::shared_ptr<IHierarchicalEnumerator> TCustomFileSystemEnumerator::Clone() {
  if (fChild) {
    // The copy shares the parent folder reference, so the clone can open relative to the same
    // stream.
    TChildInit init = *fChild;
    init.fPath = FolderPath();
    return std::make_shared<TCustomFileSystemEnumerator>(std::move(init), fOptions);
  }
  return std::make_shared<TCustomFileSystemEnumerator>(FolderPath(), fOptions);
}

std::shared_ptr<IHierarchicalEnumerator> TCustomFileSystemEnumerator::GetContainerEnumerator() {
  try {
    // Returns nullptr when the folder no longer exists as an object.
    return CreateForObject(strip_trailing_delimiters(FolderPath()), fOptions);
  } catch (const EOSError&) {
    return nullptr;
  }
}

std::shared_ptr<IHierarchicalEnumerator> TCustomFileSystemEnumerator::CreateForPath(
    std::string& pPath, const THierarchicalEnumeratorOptions& pOptions) {
  if (!ClaimsPath(pPath)) return nullptr;
  return std::make_shared<TFileSystemEnumerator>(pPath, pOptions);
}

std::shared_ptr<IHierarchicalEnumerator> TCustomFileSystemEnumerator::CreateForObject(
    const std::string& pPathToObject, const THierarchicalEnumeratorOptions& pOptions) {
  std::string object = strip_trailing_delimiters(pPathToObject);
  auto e = std::make_shared<TFileSystemEnumerator>(object, pOptions);
  e->fSingleObjectOnly = true;
  e->fObjectPath = object;
  if (!e->Next()) throw EOSError(platform::kErrorFileNotFound, pPathToObject);
  std::size_t slash = object.find_last_of(platform::kPathDelimiter);
  // The folder part keeps its delimiter, so "/a/b" gives "/a/". A bare name gives "".
  e->fPath = slash == std::string::npos ? std::string() : object.substr(0, slash + 1);
  e->fFullPath = e->IsFolder() ? IncludePathDelimiter(object) : object;
  return e;
}

}  // namespace qor::enumerators
