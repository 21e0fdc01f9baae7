/*
 * Shared logic of the file-system enumerators. Nested levels build paths through a chain of
 * TFolderPathNode, and a child can hand its finished path string back to the parent level, which
 * reuses it instead of rebuilding it. Per-item facts (full path, link count, extended attributes,
 * reparse tag) are cached until ClearItemState. Attributes are derived from stat results. A policy
 * decides whether a symbolic link is entered as a folder. Some column values go through one
 * process-wide metadata reader hook set by SetFileMetaDataReader.
 */
#include "sources/folders/base_file_system_enumerator.hpp"

#include <cstring>
#include <mutex>

#include "metadata/file_owner.hpp"
#include "platform/path_kind.hpp"
#include "sources/folders/volume_information_cache.hpp"
#include "sysutils/command_line.hpp"
#include "sysutils/exceptions.hpp"
#include "sysutils/privileges.hpp"

namespace qor::enumerators {

using metadata::FromViewType;
using metadata::IsViewType;
using metadata::TViewType;
using metadata::ViewType;

namespace {

// The hook and its mutex live in function statics; every access goes through this mutex.
std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}
TFileMetaDataReaderHook& hook() {
  static TFileMetaDataReaderHook h;
  return h;
}
// Returns a copy, so the hook runs without the lock held, and a replacement does not disturb a
// call already under way.
TFileMetaDataReaderHook current_hook() {
  std::lock_guard lock(hook_mutex());
  return hook();
}

bool starts_with_ci(const std::string& s, const std::string& prefix) {
  // The size check comes first, so shorter text never matches.
  return s.size() >= prefix.size() && sysutils::SameText(s.substr(0, prefix.size()), prefix);
}

std::string strip_trailing_delimiters(std::string p) {
  while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  return p;
}

// E.g. "/a/b/" gives "/a", "/a" gives "/", and "a", which has no separator, gives "".
std::string parent_folder(const std::string& pPath) {
  std::string p = strip_trailing_delimiters(pPath);
  std::size_t pos = p.find_last_of("/\\");
  if (pos == std::string::npos) return {};
  return pos == 0 ? p.substr(0, 1) : p.substr(0, pos);
}

}  // namespace

void SetFileMetaDataReader(TFileMetaDataReaderHook pHook) {
  std::lock_guard lock(hook_mutex());
  hook() = std::move(pHook);
}

// ShouldEnterFolder uses these codes to decide whether to retry a link read with the backup
// privilege and whether to refuse entering.
bool IsAccessDeniedError(platform::ErrorCode pCode) {
  switch (pCode) {
    case 5:
    case 53:
    case 64:
    case 65:
    case 1326:
    case 1920:
      return true;
    default:
      return false;
  }
}

TBaseFileSystemEnumerator::TBaseFileSystemEnumerator(std::string pPath,
                                                     THierarchicalEnumeratorOptions pOptions)
    : TBaseVisualHierarchicalEnumerator(std::move(pOptions)), fPath(std::move(pPath)) {
  // A path is required, even for a root enumerator.
  if (fPath.empty())
    throw EInvalidArgumentValue("pPath", "", "     (no qualified path identifier)");
  // Only the root enumerator requests the privilege; nested levels share the process's privileges.
  if (IsRootEnumerator() && fOptions.Flags.contains(heoUseBackupPrivilege))
    sysutils::TPrivilege::RequestBackupPrivilege();
}

TFolderPathNode::TFolderPathNode(std::shared_ptr<TFolderPathNode> pParent, std::string pName)
    : fParent(std::move(pParent)), fName(std::move(pName)) {
  // fLength is cumulative, e.g. parent "/home/" (6) plus "docs/" (5) gives 11.
  fLength = (fParent ? fParent->fLength : 0) + fName.size();
}

// Ancestors held only by this chain are released one by one in a loop, so a deep chain does not
// nest destructor calls. The loop stops at the first parent that is still held elsewhere.
TFolderPathNode::~TFolderPathNode() {
  auto parent = std::move(fParent);
  while (parent && parent.use_count() == 1) parent = std::move(parent->fParent);
}

std::string TFolderPathNode::TakeHandedBack() {
  std::string text;
  // Handed-back text is taken only when its length equals fLength. The swap empties fHandedBack,
  // so the text is taken at most once.
  if (fHandedBack.size() == fLength) text.swap(fHandedBack);
  return text;
}

std::string TFolderPathNode::Text() {
  if (fHandedBack.size() == fLength) return TakeHandedBack();
  // Filled from the end backwards: for "/home/" plus "docs/", bytes 6 to 10 get "docs/", then
  // bytes 0 to 5 get "/home/".
  std::string text(fLength, '\0');
  std::size_t end = fLength;
  for (const auto* node = this; node; node = node->fParent.get()) {
    end -= node->fName.size();
    std::memcpy(text.data() + end, node->fName.data(), node->fName.size());
  }
  return text;
}

void TFolderPathNode::HandBackToParent(std::string& pText) {
  // Nothing is handed back at the root or when the text is shorter than the parent's path.
  if (!fParent || pText.size() < fParent->fLength) return;
  // The child's text begins with the parent's, so cutting it to the parent's length leaves the
  // parent's path, e.g. "/home/docs/" cut to 6 gives "/home/".
  pText.resize(fParent->fLength);
  fParent->fHandedBack = std::move(pText);
  // The swap leaves the caller's string empty after the move.
  std::string().swap(pText);
}

void TBaseFileSystemEnumerator::RebuildFolderPath() {
  // Without a node chain, fPath is kept as it is.
  if (fPathNode) fPath = fPathNode->Text();
}

void TBaseFileSystemEnumerator::HandPathBack() {
  if (!fPathNode) return;
  // Only text at hand goes back: a level that has none lets its parent build its own.
  if (fPath.empty()) fPath = fPathNode->TakeHandedBack();
  // Handing back moves fPath into the parent node and leaves fPath empty.
  if (!fPath.empty()) fPathNode->HandBackToParent(fPath);
}

std::string TBaseFileSystemEnumerator::TakeChildPath(std::shared_ptr<TFolderPathNode>& pChildNode) {
  if (!fPathNode)
    fPathNode = std::make_shared<TFolderPathNode>(nullptr, IncludePathDelimiter(FolderPath()));
  std::string name = IncludePathDelimiter(GetObjectName());
  pChildNode = std::make_shared<TFolderPathNode>(fPathNode, name);
  // This node's handed-back text is dropped before the path string leaves this level.
  fPathNode->DropHandedBack();
  // A full path already built is reused. Otherwise FolderPath is called before fPath is taken, and
  // the name is appended, e.g. "/home" gives "/home/docs/".
  std::string path = std::move(fFullPath);
  if (path.empty()) {
    FolderPath();
    path = std::move(fPath);
    if (path.empty() || (path.back() != '/' && path.back() != '\\'))
      path += platform::kPathDelimiter;
    path += name;
  }
  // Both caches end empty and give up their buffers, so the next item builds its own.
  std::string().swap(fFullPath);
  std::string().swap(fPath);
  return path;
}

std::string TBaseFileSystemEnumerator::GetFullPath() {
  if (fFullPath.empty()) {
    // Cached until ClearItemState; a folder gets a trailing delimiter, e.g. "/home/" and "docs"
    // give "/home/docs/".
    fFullPath = IncludePathDelimiter(FolderPath()) + GetObjectName();
    if (IsFolder()) fFullPath = IncludePathDelimiter(fFullPath);
  }
  return fFullPath;
}

// The values set here are the not-yet-computed markers that the lazy getters test.
void TBaseFileSystemEnumerator::ClearItemState() {
  fFullPath.clear();
  fADSSize = kNullValue;
  fNumberOfHardLinks = -1;
  fHasStreams = false;
  fReparsePointTag = 0xFFFFFFFF;
}

std::int64_t TBaseFileSystemEnumerator::ClusterSize() {
  // 0 means not known yet. The volume cache is asked first, and its exceptions count as 0.
  if (fClusterSize == 0) {
    try {
      fClusterSize =
          TVolumeInformationCache::GetDriveInformation(IncludePathDelimiter(FolderPath()))
              ->ClusterSize();
    } catch (const Exception&) {
      fClusterSize = 0;
    }
    // Falls back to the item folder's descriptor, and to 4096 when there is no descriptor or its
    // query fails.
    if (fClusterSize <= 0) {
      auto fd = ItemFolderFd();
      auto size = fd ? platform::ClusterSizeOf(fd.value()) : platform::Result<std::int64_t>(4096);
      fClusterSize = size ? size.value() : 4096;
    }
  }
  return fClusterSize;
}

TAttributes TBaseFileSystemEnumerator::AttributesFromStat(const platform::TFileStat& pStat,
                                                          const std::string& pName,
                                                          bool pLinkToFolder,
                                                          std::int64_t pClusterSize) {
  using platform::TEntryType;
  // Where the system keeps the bits (hidden, system, archive as set by their owners), they
  // are the answer; a folder link followed still reads as a folder.
  if (pStat.fNativeAttributes != 0)
    return pStat.fNativeAttributes | (pLinkToFolder ? kFileAttributeDirectory : 0);
  TAttributes a = 0;
  switch (pStat.fType) {
    case TEntryType::etDirectory:
      a |= kFileAttributeDirectory;
      break;
    case TEntryType::etSymlink:
      a |= kFileAttributeReparsePoint;
      if (pLinkToFolder) a |= kFileAttributeDirectory;
      break;
    case TEntryType::etRegular:
      a |= kFileAttributeArchive;
      break;
    case TEntryType::etCharDevice:
    case TEntryType::etBlockDevice:
    case TEntryType::etFifo:
    case TEntryType::etSocket:
      a |= kFileAttributeSystem;
      break;
    default:
      break;
  }
  // Read-only only when the type was reported and the owner-write bit (octal 0200) is clear, or
  // the file is immutable.
  if ((pStat.fMask & platform::sfType) && (!(pStat.fMode & 0200) || pStat.fImmutable))
    a |= kFileAttributeReadOnly;
  // Dot names are hidden, except "." and "..".
  if (!pName.empty() && pName[0] == '.' && pName != "." && pName != "..") a |= kFileAttributeHidden;
  if (pStat.fCompressed) a |= kFileAttributeCompressed;
  if (pStat.fEncrypted) a |= kFileAttributeEncrypted;
  if (pStat.fType == TEntryType::etRegular && (pStat.fMask & platform::sfSize) &&
      !pStat.fCompressed && pClusterSize > 0) {
    // E.g. size 10000 with 4096-byte clusters gives 8192. Allocated space of 4096 is below that,
    // so the file reads as sparse; compressed files are never checked.
    std::int64_t whole_blocks = pStat.fSize / pClusterSize * pClusterSize;
    if (pStat.fAllocated < whole_blocks) a |= kFileAttributeSparseFile;
  }
  return a;
}

bool TBaseFileSystemEnumerator::CountHardLinksAndStreams(bool pAddAllStreams) {
  // Computed once per item. True when the item has extended attributes or more than one link.
  if (fADSSize != kNullValue) return fHasStreams || fNumberOfHardLinks > 1;
  // The defaults are set before probing, so a failed probe still counts as computed, with 1 link
  // and no streams.
  fADSSize = 0;
  fNumberOfHardLinks = 1;
  fHasStreams = false;
  auto fd = ItemFolderFd();
  if (!fd) return false;
  std::string name = ItemName();
  auto st = platform::StatAt(fd.value(), name, platform::sfLinks | platform::sfType);
  if (!st) return false;
  // A folder's link count counts its subfolders, not hard links.
  if (st->fType != platform::TEntryType::etDirectory)
    fNumberOfHardLinks = static_cast<std::int32_t>(st->fLinks);
  // The extended attributes of a symbolic link are not read.
  if (st->fType != platform::TEntryType::etSymlink) {
    auto xattrs = platform::UserXattrsAt(fd.value(), name);
    if (xattrs && xattrs->fCount > 0) {
      fHasStreams = true;
      // E.g. with 4096-byte clusters, 100 bytes of attributes are added only when pAddAllStreams
      // is set.
      if (pAddAllStreams || xattrs->fTotalSize >= ClusterSize()) fADSSize += xattrs->fTotalSize;
    }
  }
  return fHasStreams || fNumberOfHardLinks > 1;
}

std::pair<int, std::string> TBaseFileSystemEnumerator::ItemLocation() {
  auto fd = ItemFolderFd();
  // Without a folder descriptor, the item is named by its full path, less trailing delimiters,
  // relative to the current folder.
  if (!fd) return {platform::kCurrentFolderFd, strip_trailing_delimiters(GetFullPath())};
  return {fd.value(), ItemName()};
}

bool TBaseFileSystemEnumerator::CheckHardLinksAndADS() { return CountHardLinksAndStreams(true); }

std::uint32_t TBaseFileSystemEnumerator::ReparsePointTag() {
  // Computed lazily: the symlink tag for a link, else 0.
  if (fReparsePointTag == 0xFFFFFFFF) fReparsePointTag = ItemIsLink() ? kReparseTagSymlink : 0;
  return fReparsePointTag;
}

bool TBaseFileSystemEnumerator::ParentWasSymLink() {
  // Cached for the enumerator's life.
  if (!fParentWasSymLink) {
    auto st = platform::StatAt(platform::kCurrentFolderFd, strip_trailing_delimiters(FolderPath()),
                               platform::sfType);
    fParentWasSymLink = st && st->fType == platform::TEntryType::etSymlink;
  }
  return *fParentWasSymLink;
}

bool TBaseFileSystemEnumerator::IsWalkRoot() {
  auto root = RootEnumerator();
  // True when there is no root, when this is the root, or when this level enumerates the root's
  // folder.
  if (!root || root.get() == static_cast<IHierarchicalEnumerator*>(this)) return true;
  return GetEnumeratedPath() ==
         root->GetFormattedString(FromViewType(TViewType::vt_PathWithoutName));
}

bool TBaseFileSystemEnumerator::AllSiblingsAreLinks() {
  if (!fAllSiblingsAreLinks) {
    bool all = true;
    try {
      // A clone scans the same listing without moving this enumerator. Any folder that is not a
      // reparse point makes the answer false.
      auto clone = Clone();
      while (clone && clone->Next()) {
        if (clone->IsFolder() && !(clone->GetAttributes() & kFileAttributeReparsePoint)) {
          all = false;
          break;
        }
      }
    } catch (const EOSError&) {
    }
    // An EOSError ends the scan with the answer so far, which is true if no plain folder was seen.
    fAllSiblingsAreLinks = all;
  }
  return *fAllSiblingsAreLinks;
}

bool TBaseFileSystemEnumerator::LinkDecision() {
  const auto flags = fOptions.Flags;
  // Order of precedence: follow-links always wins. Then a parent that was a link, unless disabled.
  // Last, at the walk root, a listing of nothing but links, unless disabled.
  if (flags.contains(heoFollowLinks)) return true;
  if (!flags.contains(heoDontFollowLinksIfParentIsLink) && ParentWasSymLink()) return true;
  return !flags.contains(heoDontFollowLinksIfAllSiblingsAreLinks) && IsWalkRoot() &&
         AllSiblingsAreLinks();
}

bool TBaseFileSystemEnumerator::ShouldEnterFolder() {
  // Items that are not reparse points are always entered.
  if (!(GetAttributes() & kFileAttributeReparsePoint)) return true;
  auto fd = ItemFolderFd();
  platform::Result<std::string> target = fd ? platform::ReadLinkAt(fd.value(), ItemName())
                                            : platform::Result<std::string>::failure(fd.error());
  // On access denied the link is read once more, after the backup privilege is requested, unless
  // that privilege was already asked for through the flags.
  if (!target && IsAccessDeniedError(target.error()) &&
      !fOptions.Flags.contains(heoUseBackupPrivilege) &&
      sysutils::TPrivilege::RequestBackupPrivilege() && fd)
    target = platform::ReadLinkAt(fd.value(), ItemName());
  if (target) {
    if (!LinkDecision()) return false;
    std::string t = target.value();
    // A relative target is resolved against the enumerated folder, e.g. "../x" in "/a/b" gives
    // "/a/b/../x".
    if (t.empty() || t[0] != '/') t = IncludePathDelimiter(GetEnumeratedPath()) + t;
    auto root = RootEnumerator();
    std::string root_path =
        root ? root->GetFormattedString(FromViewType(TViewType::vt_PathWithoutName)) : FolderPath();
    // Even a link that passes the policy is entered only when FollowLink finds no loop back to the
    // root or through the parent link.
    return FollowLink(GetFullPath(), t, root_path);
  }
  // An unreadable target is not entered when access is denied; for any other failure, the policy
  // alone decides.
  if (IsAccessDeniedError(target.error())) return false;
  return LinkDecision();
}

// True when either path, with a delimiter added, prefixes the other, e.g. "/a/" prefixes "/a/b/",
// but "/a/" does not prefix "/ab/". The test is case-sensitive.
bool TBaseFileSystemEnumerator::PathsAreRelated(const std::string& pA, const std::string& pB) {
  std::string a = TBaseHierarchicalEnumerator::IncludePathDelimiter(pA);
  std::string b = TBaseHierarchicalEnumerator::IncludePathDelimiter(pB);
  if (a.size() > b.size()) std::swap(a, b);
  return b.compare(0, a.size(), a) == 0;
}

bool TBaseFileSystemEnumerator::FollowLink(const std::string& pLinkSourcePath,
                                           const std::string& pLinkDestinationPath,
                                           const std::string& pRootPath) {
  // Refuses empty targets and targets inside or above the root, which would enter the walk again.
  if (pLinkDestinationPath.empty()) return false;
  if (PathsAreRelated(pRootPath, pLinkDestinationPath)) return false;
  std::string parent = parent_folder(pLinkSourcePath);
  // When the link's parent folder cannot be read as a link, the link is followed. Otherwise it is
  // refused when its target and the parent's target are related.
  if (parent.empty()) return true;
  auto parent_target = platform::ReadLinkAt(platform::kCurrentFolderFd, parent);
  if (!parent_target || parent_target->empty()) return true;
  std::string t = parent_target.value();
  if (t[0] != '/') t = IncludePathDelimiter(parent_folder(parent)) + t;
  return !PathsAreRelated(pLinkDestinationPath, t);
}

bool TBaseFileSystemEnumerator::ClaimsPath(std::string& pPath) {
  if (starts_with_ci(pPath, "file:")) {
    std::string rest = pPath.substr(5);
    if (rest.rfind("//", 0) == 0 || rest.rfind("\\\\", 0) == 0) rest = rest.substr(2);
    pPath = rest;
  }
  if (pPath.empty()) return false;
  // Wildcards belong to the filter, not to a folder path; the "?" of an extended-length
  // prefix ("\\?\D:\", "\\?\UNC\server\share") is none.
  std::string_view body = pPath;
  if (platform::kPathDelimiter == '\\' && body.starts_with("\\\\?\\")) body.remove_prefix(4);
  if (body.find_first_of("*?") != std::string::npos) return false;
  // A path without a trailing delimiter is rejected only when it names an existing file; one with
  // a delimiter is claimed without a check.
  bool ends_with_delimiter = pPath.back() == platform::kPathDelimiter;
  if (!ends_with_delimiter && platform::path_kind(pPath) == platform::TPathKind::pkFile)
    return false;
  return true;
}

std::string TBaseFileSystemEnumerator::GetSearchPath() {
  return IncludePathDelimiter(FolderPath());
}

std::int64_t TBaseFileSystemEnumerator::GetPlainValue(const TShellColumnId& pViewType) {
  // Outside the view types, the reparse tag column reads as a number.
  if (!IsViewType(pViewType) && pViewType == ReparsePointTagColumn)
    return static_cast<std::int64_t>(ReparsePointTag());
  if (IsViewType(pViewType) && ViewType(pViewType) == TViewType::vt_Hardlinks) {
    // Without tracking every item counts 1 link; with it, the count comes from stat, and a failed
    // stat counts 1.
    if (!fOptions.Flags.contains(heoTrackHardLinksAndADS)) return 1;
    CheckHardLinksAndADS();
    return fNumberOfHardLinks;
  }
  return TBaseVisualHierarchicalEnumerator::GetPlainValue(pViewType);
}

std::string TBaseFileSystemEnumerator::GetFormattedString(const TShellColumnId& pViewType) {
  // The reparse tag has no text form.
  if (pViewType == ReparsePointTagColumn) return {};
  // Non-view columns and the Office author column come only from the hook, and are empty when no
  // hook is set.
  if (!IsViewType(pViewType) || ViewType(pViewType) == TViewType::vt_OfficeAuthor) {
    auto h = current_hook();
    return h.Text ? h.Text(GetFullPath(), pViewType) : std::string();
  }
  switch (ViewType(pViewType)) {
    case TViewType::vt_OwnerSID:
      return metadata::GetOwnerSidText(GetFullPath());
    case TViewType::vt_PathDelimiter:
      return std::string(1, platform::kPathDelimiter);
    default:
      return TBaseVisualHierarchicalEnumerator::GetFormattedString(pViewType);
  }
}

TMetaDataValue TBaseFileSystemEnumerator::GetMetaDataValue(const TShellColumnId& pViewType) {
  // The hook is asked only when the base gives null.
  TMetaDataValue value = TBaseVisualHierarchicalEnumerator::GetMetaDataValue(pViewType);
  if (!value.IsNull()) return value;
  auto h = current_hook();
  return h.Value ? h.Value(GetFullPath(), pViewType) : value;
}

std::string TBaseFileSystemEnumerator::GetOwner() { return metadata::GetOwnerText(GetFullPath()); }

TMetaDataArray TBaseFileSystemEnumerator::GetAdditionalColumns() {
  TMetaDataArray columns = TBaseVisualHierarchicalEnumerator::GetAdditionalColumns();
  // The hard-links column is offered only when tracking is on and the enumerator is open.
  if (fOptions.Flags.contains(heoTrackHardLinksAndADS) && IsOpen())
    columns.push_back(FromViewType(TViewType::vt_Hardlinks));
  return columns;
}

}  // namespace qor::enumerators
