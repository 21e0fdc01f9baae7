#include "sources/folders/nt_api_enumerator.hpp"

#include <cctype>
#include <string_view>
#include <system_error>

#include "sysutils/exceptions.hpp"
#include "sources/folders/file_system_enumerator.hpp"
#include "enumerators/hierarchical_enumerator_factory.hpp"
#include "platform/volumes.hpp"
#include "sysutils/command_line.hpp"
#include "sysutils/privileges.hpp"

namespace qor::enumerators {

using platform::TEntryType;

namespace {

constexpr std::uint32_t kInodeFields =
    platform::sfType | platform::sfSize | platform::sfTimes | platform::sfBirth;

// An object with no folder to look it up in: "/", a drive ("C:\"), a share ("\\server\share")
// or a bare server, each also in the extended form ("\\?\C:\", "\\?\UNC\server\share").
bool is_root_object(std::string_view pObject) {
  while (pObject.size() > 1 && pObject.back() == platform::kPathDelimiter) pObject.remove_suffix(1);
  if (pObject.size() == 1 && pObject[0] == platform::kPathDelimiter) return true;
  if (!platform::has_drive_letters()) return false;
  bool share = false;
  if (pObject.starts_with("\\\\?\\")) {
    pObject.remove_prefix(4);
    if (pObject.size() >= 4 && sysutils::SameText(pObject.substr(0, 4), "UNC\\")) {
      pObject.remove_prefix(4);
      share = true;
    }
  } else if (pObject.starts_with("\\\\")) {
    pObject.remove_prefix(2);
    share = true;
  }
  if (!share)
    return pObject.size() == 2 && pObject[1] == ':' &&
           std::isalpha(static_cast<unsigned char>(pObject[0]));
  std::size_t cut = pObject.find('\\');
  return cut == std::string_view::npos || pObject.find('\\', cut + 1) == std::string_view::npos;
}

// The path without trailing delimiters; a root keeps its own: "C:" alone names the current
// folder of drive C, not its root.
std::string strip_trailing_delimiters(std::string p) {
  while (p.size() > 1 && p.back() == platform::kPathDelimiter) p.pop_back();
  if (!p.empty() && p.back() != platform::kPathDelimiter && is_root_object(p))
    p += platform::kPathDelimiter;
  return p;
}

bool legacy_switch_on() {
  const auto& args = sysutils::ProcessArguments();
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() < 2 || (a[0] != '-' && a[0] != '/')) continue;
    std::string body = a.substr(1);
    std::string name = body, value;
    std::size_t sep = body.find_first_of("=:");
    if (sep != std::string::npos) {
      name = body.substr(0, sep);
      value = body.substr(sep + 1);
    }
    if (!sysutils::SameText(name, "UseLegacyEnumerator")) continue;
    return value.empty() || sysutils::SameText(value, "true") || value == "1" ||
           sysutils::SameText(value, "yes") || sysutils::SameText(value, "on");
  }
  return false;
}

}  // namespace

TCustomNTApiEnumerator::TCustomNTApiEnumerator(std::string pPath,
                                               THierarchicalEnumeratorOptions pOptions)
    : TBaseFileSystemEnumerator(std::move(pPath), std::move(pOptions)) {}

TCustomNTApiEnumerator::TCustomNTApiEnumerator(TChildInit pInit,
                                               THierarchicalEnumeratorOptions pOptions)
    : TBaseFileSystemEnumerator(std::move(pInit.fPath), std::move(pOptions)),
      fPrepared(std::move(pInit.fReadAhead)) {
  fParentWasSymLink = pInit.fParentWasSymLink;
  fClusterSize = pInit.fClusterSize;
  SetPathNode(pInit.fPathNode);
  pInit.fPath.clear();
  fChild = std::move(pInit);
}

TCustomNTApiEnumerator::~TCustomNTApiEnumerator() { Close(); }

THierarchicalEnumeratorOptions TCustomNTApiEnumerator::DefaultOptions() {
  static const THierarchicalEnumeratorOptions options = [] {
    auto o = THierarchicalEnumeratorOptions::Empty();
    if (legacy_switch_on()) o.Flags.include(heoLegacy);
    return o;
  }();
  return options;
}

void TCustomNTApiEnumerator::Open() {
  // No alternative accounts are stored, so a forced logon always fails.
  if (fOptions.Flags.contains(heoForceUserImpersonation)) throw EOSError(1326, FolderPath());
  if (!fHandle) {
    platform::TOpenFolderOptions options;
    options.fNoAccessTime = fOptions.Flags.contains(heoKeepLastAccessDate);
    if (fChild && fChild->fParentHandle) {
      // Only a folder entered as a link is opened through the link.
      options.fFollowLinks = fChild->fParentWasSymLink;
      fHandle =
          TFolderHandle::ForChild(fChild->fParentHandle, fChild->fName, FolderPath(), options);
    } else {
      options.fFollowLinks = true;
      fHandle = TFolderHandle::ForPath(strip_trailing_delimiters(FolderPath()), options);
    }
  }
  // A prepared folder is opened here only when a question needs its descriptor.
  if (!fPrepared) OpenHandle();
  // A walk reads ahead from its first subfolder on: a folder of files alone, or an empty one,
  // starts no thread.
  fMayReadAhead = !fChild && fForFile.empty() && TReadAhead::Enabled();
  fOpen = true;
  fFirstBatch = true;
  // Once open, the folder path ends with the delimiter, as in the legacy enumerator.
  fPath = IncludePathDelimiter(FolderPath());
}

void TCustomNTApiEnumerator::OpenHandle() {
  auto fd = fHandle->Acquire();
  if (!fd && IsAccessDeniedError(fd.error()) && !fOptions.Flags.contains(heoUseBackupPrivilege) &&
      sysutils::TPrivilege::RequestBackupPrivilege())
    fd = fHandle->Acquire();
  if (!fd) {
    platform::ErrorCode code = fd.error();
    // A missing folder, or a path that names a file.
    if (code == platform::kErrorFileNotFound || code == platform::kErrorDirectory)
      code = platform::kErrorPathNotFound;
    throw EOSError(code, FolderPath());
  }
}

void TCustomNTApiEnumerator::Close() {
  fEntry = nullptr;
  fChunk.reset();
  fPrepared.reset();
  // The walk of this root is over: the worker stops.
  fReadAheadWorker.reset();
  if (fHandle) fHandle->Close();
  fOpen = false;
  fBatch.Release();
  fHaveEntry = false;
  fForFileDone = false;
  ClearEntry();
  // Going back up: the parent level continues with this level's text.
  if (fChild) HandPathBack();
}

void TCustomNTApiEnumerator::ClearEntry() {
  ClearItemState();
  fStat = {};
  fStatFields = 0;
  fStatFailed = false;
  fLinkToFolder.reset();
  fAttributes.reset();
  fCheckedForCompressedFileSize = false;
}

platform::Result<int> TCustomNTApiEnumerator::ItemFolderFd() {
  if (fSynthesized || !fHandle) return platform::kCurrentFolderFd;
  // The worker's descriptor of the folder stays open while its batch is walked.
  if (fEntry) return fChunk->FolderFd();
  return fHandle->Acquire();
}

bool TCustomNTApiEnumerator::Next() {
  if (fSynthesized) {
    // The synthesized object is the only item.
    if (fHaveEntry) {
      fHaveEntry = false;
      ClearEntry();
      return false;
    }
    fSynthesized = false;
  }
  if (!fForFile.empty()) {
    if (fForFileDone) {
      Close();
      return false;
    }
    if (!fOpen) Open();
    ClearEntry();
    fForFileDone = true;
    auto fd = fHandle->Acquire();
    if (!fd) return false;
    auto st = platform::StatAt(fd.value(), fForFile, platform::sfType);
    if (!st) return false;
    fName = fForFile;
    fType = st->fType;
    fStat = st.value();
    fStatFields = platform::sfType;
    fHaveEntry = true;
    return true;
  }
  if (!fOpen) Open();
  if (fPrepared) {
    if (NextPrepared()) return true;
    if (!fOpen) return false;
  }
  for (;;) {
    platform::TDirEntry entry;
    if (!fBatch.NextEntry(entry)) {
      auto fd = fHandle->Acquire();
      if (!fd) {
        Close();
        return false;
      }
      std::int64_t offset = 0;
      if (fFirstBatch) {
        fFirstBatch = false;
        platform::SeekFolder(fd.value(), 0);
      } else if (fMayReadAhead) {
        auto at = platform::TellFolder(fd.value());
        if (at)
          offset = at.value();
        else
          fMayReadAhead = false;
      }
      auto more = fBatch.Read(fd.value());
      if (!more || !more.value()) {
        Close();
        return false;
      }
      if (fMayReadAhead && BatchHoldsFolder() && StartReadAhead(fd.value(), offset)) {
        if (NextPrepared()) return true;
        if (!fOpen) return false;
      }
      continue;
    }
    if (entry.fName == "." || entry.fName == "..") continue;
    ClearEntry();
    fName.assign(entry.fName);
    fType = entry.fType;
    fHaveEntry = true;
    // Where the batch carries sizes, times and attributes, no item is opened for them.
    if (entry.fStat) {
      fStat = *entry.fStat;
      fStatFields = entry.fStat->fMask;
    }
    if (fType == TEntryType::etUnknown && EnsureStat(platform::sfType)) fType = fStat.fType;
    return true;
  }
}

bool TCustomNTApiEnumerator::NextPrepared() {
  // The subfolder of the item left behind is not entered any more: the worker may drop it.
  if (fEntry) fEntry->fFolder.reset();
  fEntry = nullptr;
  for (;;) {
    if (fChunk && fChunkPos < fChunk->Size()) {
      fEntry = &fChunk->Entry(fChunkPos);
      const TReadAheadEntry& entry = fChunk->Examined(fChunkPos++, fScratchEntry);
      ClearEntry();
      fName.assign(fChunk->Name(entry));
      fType = entry.fType;
      fHaveEntry = true;
      if (entry.fStatOk) {
        fStat = entry.fStat;
        fStatFields = entry.fStat.fMask;
      }
      if (fType == TEntryType::etSymlink) fLinkToFolder = entry.fLinkToFolder;
      return true;
    }
    // Let go before Take: a chunk's end reaches into the worker's lock.
    fChunk.reset();
    fChunkPos = 0;
    switch (fPrepared->Take(fChunk)) {
      case TReadAheadFolder::TTake::ttChunk:
        continue;
      case TReadAheadFolder::TTake::ttEnd:
        Close();
        return false;
      case TReadAheadFolder::TTake::ttNotRead:
        // Read here, from the start, and so report what the folder raises here too.
        fPrepared.reset();
        OpenHandle();
        return false;
    }
  }
}

bool TCustomNTApiEnumerator::BatchHoldsFolder() {
  platform::TDirEntry entry;
  bool found = false;
  while (!found && fBatch.NextEntry(entry))
    found = (entry.fType == TEntryType::etDirectory || entry.fType == TEntryType::etUnknown) &&
            entry.fName != "." && entry.fName != "..";
  fBatch.Rewind();
  return found;
}

bool TCustomNTApiEnumerator::StartReadAhead(int pFd, std::int64_t pOffset) {
  fMayReadAhead = false;
  // The workers read through a descriptor of their own, from the batch in hand on; the walk
  // drops its copy of the batch and takes the workers' chunks instead.
  platform::TOpenFolderOptions options;
  options.fNoAccessTime = fOptions.Flags.contains(heoKeepLastAccessDate);
  auto own = platform::OpenFolderAt(pFd, "", options);
  if (!own || (pOffset != 0 && !platform::SeekFolder(own.value().get(), pOffset))) return false;
  std::unique_ptr<TReadAhead> workers;
  try {
    workers = std::make_unique<TReadAhead>(std::move(own.value()), options, kInodeFields);
  } catch (const std::system_error&) {
    return false;  // no thread to be had: the walk reads everything itself
  }
  // Should the workers leave the folder to the walk, it reads on from this batch.
  if (!platform::SeekFolder(pFd, pOffset)) return false;
  fReadAheadWorker = std::move(workers);
  fPrepared = fReadAheadWorker->Root();
  fBatch.Release();
  return true;
}

void TCustomNTApiEnumerator::Reset(THierarchicalEnumeratorFlags pFlags) {
  Close();
  fReparsePointTag = 0xFFFFFFFF;
  TBaseFileSystemEnumerator::Reset(pFlags);
}

bool TCustomNTApiEnumerator::EnsureStat(std::uint32_t pFields) {
  std::uint32_t need = pFields & ~fStatFields;
  if (!need) return !fStatFailed;
  auto fd = ItemFolderFd();
  if (!fd) {
    fStatFailed = true;
    return false;
  }
  // One statx answers the type, size and all three dates at the price of one, so the first
  // question for any of them fetches them all: a row of the default columns costs one call.
  std::uint32_t ask = need | fStatFields;
  if (need & kInodeFields) ask |= kInodeFields;
  if (fEntry) fPrepared->Want(ask);
  auto st = platform::StatAt(fd.value(), fName, ask, fSynthesized);
  if (!st) {
    fStatFailed = true;
    return false;
  }
  fStat = st.value();
  fStatFields = ask;
  return true;
}

bool TCustomNTApiEnumerator::LinkToFolder() {
  if (fType != TEntryType::etSymlink) return false;
  if (!fLinkToFolder) {
    auto fd = ItemFolderFd();
    auto st = fd ? platform::StatAt(fd.value(), fName, platform::sfType, true)
                 : platform::Result<platform::TFileStat>::failure(fd.error());
    fLinkToFolder = st && st->fType == TEntryType::etDirectory;
  }
  return *fLinkToFolder;
}

std::string TCustomNTApiEnumerator::GetObjectName() { return fHaveEntry ? fName : std::string(); }

void TCustomNTApiEnumerator::AppendFormattedString(const TShellColumnId& pViewType,
                                                   std::string& pText) {
  // The two texts of every row that are kept as they are.
  if (metadata::IsViewType(pViewType)) {
    switch (metadata::ViewType(pViewType)) {
      case metadata::TViewType::vt_Name:
        if (fHaveEntry) pText += fName;
        return;
      case metadata::TViewType::vt_PathWithoutName:
      case metadata::TViewType::vt_DisplayPathWithoutName:
        pText += FolderPath();
        return;
      default:
        break;
    }
  }
  pText += GetFormattedString(pViewType);
}

TAttributes TCustomNTApiEnumerator::GetAttributes() {
  if (!fHaveEntry) return 0;
  if (!fAttributes) {
    platform::TFileStat st;
    if (EnsureStat(platform::sfType | platform::sfSize)) {
      st = fStat;
    } else {
      st.fType = fType;
      st.fMask = 0;
    }
    std::string name = fSynthesized ? std::string() : fName;
    // The cluster size only tells sparse files apart where the attributes are derived; the
    // attributes the system keeps need no volume query (one per folder).
    const std::int64_t cluster = st.fNativeAttributes != 0 ? 0 : ClusterSize();
    fAttributes = AttributesFromStat(st, name, LinkToFolder(), cluster) & ~kFileAttributeHasADS;
  }
  if (fOptions.Flags.contains(heoTrackHardLinksAndADS)) CheckHardLinksAndADS();
  return *fAttributes;
}

bool TCustomNTApiEnumerator::CheckHardLinksAndADS() {
  bool result = CountHardLinksAndStreams(false);
  if (result && fAttributes) *fAttributes |= kFileAttributeHasADS;
  return result;
}

void TCustomNTApiEnumerator::SetAttributes(TAttributes pAttributes) { fAttributes = pAttributes; }

bool TCustomNTApiEnumerator::IsFolder() {
  if (!fHaveEntry) return false;
  if (fAttributes) return (*fAttributes & kFileAttributeDirectory) != 0;
  switch (fType) {
    case TEntryType::etDirectory:
      return true;
    case TEntryType::etSymlink:
      return LinkToFolder();
    default:
      return false;
  }
}

std::int64_t TCustomNTApiEnumerator::GetSize() {
  if (!fHaveEntry || IsFolder() || fType == TEntryType::etSymlink) return 0;
  return EnsureStat(platform::sfSize) ? fStat.fSize : 0;
}

std::int64_t TCustomNTApiEnumerator::GetAllocated() {
  // Folders and links occupy nothing of their own.
  if (!fHaveEntry || IsFolder() || fType == TEntryType::etSymlink) return 0;
  if (!EnsureStat(platform::sfSize)) return 0;
  std::int64_t a = fStat.fAllocated;
  if (a > 0 && a < ClusterSize()) a = 0;
  if (fOptions.Flags.contains(heoTrackHardLinksAndADS) && CheckHardLinksAndADS()) {
    a += fADSSize;
    if (fNumberOfHardLinks > 1) a /= fNumberOfHardLinks;
  }
  return a;
}

TQorFileTime TCustomNTApiEnumerator::GetLastAccessDate() {
  return fHaveEntry && EnsureStat(platform::sfTimes) ? fStat.fAccessTime : TQorFileTime{};
}

TQorFileTime TCustomNTApiEnumerator::GetLastChangeDate() {
  return fHaveEntry && EnsureStat(platform::sfTimes) ? fStat.fChangeTime : TQorFileTime{};
}

TQorFileTime TCustomNTApiEnumerator::GetCreationDate() {
  return fHaveEntry && EnsureStat(platform::sfBirth) ? fStat.fCreationTime : TQorFileTime{};
}

std::shared_ptr<IHierarchicalEnumerator> TCustomNTApiEnumerator::MakeChild(TChildInit pInit) {
  return std::make_shared<TCustomNTApiEnumerator>(std::move(pInit), ChildOptions());
}

std::shared_ptr<IHierarchicalEnumerator> TCustomNTApiEnumerator::GetChildHierarchicalEnumerator() {
  if (!fHaveEntry || !IsFolder() || !ShouldEnterFolder() || GetObjectName().empty()) return nullptr;
  TChildInit init;
  if (!fSynthesized) {
    init.fParentHandle = fHandle;
    init.fName = fName;
    // One child enumerator walks the prepared folder; another one reads it itself.
    if (fEntry) init.fReadAhead = std::move(fEntry->fFolder);
  }
  if (fSynthesized) {
    init.fPath = IncludePathDelimiter(GetFullPath());
  } else {
    GetFullPath();
    init.fPath = TakeChildPath(init.fPathNode);
  }
  init.fParentWasSymLink = fType == TEntryType::etSymlink;
  // A linked folder may live on another volume.
  init.fClusterSize = init.fParentWasSymLink ? 0 : fClusterSize;
  return MakeChild(std::move(init));
}

std::shared_ptr<IHierarchicalEnumerator> TCustomNTApiEnumerator::Clone() {
  if (fChild) {
    TChildInit init = *fChild;
    init.fPath = FolderPath();
    return std::make_shared<TCustomNTApiEnumerator>(std::move(init), fOptions);
  }
  return std::make_shared<TCustomNTApiEnumerator>(FolderPath(), fOptions);
}

void TCustomNTApiEnumerator::SynthesizeEntry() {
  Close();
  std::string object = strip_trailing_delimiters(FolderPath());
  auto st = platform::StatAt(platform::kCurrentFolderFd, object, platform::sfAll, true);
  if (!st) throw EOSError(platform::kErrorFileNotFound, object);
  fSynthesized = true;
  fName = object;
  fType = st->fType;
  fStat = st.value();
  fStatFields = platform::sfAll;
  fHaveEntry = true;
  fOpen = true;
  fFullPath = st->fType == TEntryType::etDirectory ? IncludePathDelimiter(object) : object;
}

std::shared_ptr<IHierarchicalEnumerator> TCustomNTApiEnumerator::CreateForPath(
    std::string& pPath, const THierarchicalEnumeratorOptions& pOptions) {
  if (!UseNTEnumerator(pOptions.Flags)) return nullptr;
  if (!ClaimsPath(pPath)) return nullptr;
  return std::make_shared<TNTApiEnumerator>(pPath, pOptions);
}

std::shared_ptr<IHierarchicalEnumerator> TCustomNTApiEnumerator::CreateForObject(
    const std::string& pPathToObject) {
  return CreateForObject(pPathToObject, DefaultOptions());
}

std::shared_ptr<IHierarchicalEnumerator> TCustomNTApiEnumerator::CreateForObject(
    const std::string& pPathToObject, const THierarchicalEnumeratorOptions& pOptions) {
  if (!UseNTEnumerator(pOptions.Flags))
    return TCustomFileSystemEnumerator::CreateForObject(pPathToObject, pOptions);
  if (pPathToObject.empty())
    throw EInvalidArgumentValue("pPath", "", "     (no qualified path identifier)");
  std::string object = strip_trailing_delimiters(pPathToObject);
  std::size_t slash = object.rfind(platform::kPathDelimiter);
  if (is_root_object(object)) {
    auto e = std::make_shared<TNTApiEnumerator>(object, pOptions);
    e->SynthesizeEntry();
    return e;
  }
  std::string parent = slash == std::string::npos ? "." : object.substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? object : object.substr(slash + 1);
  auto e = std::make_shared<TNTApiEnumerator>(parent, pOptions);
  e->fForFile = name;
  bool found = false;
  try {
    found = e->Next();
  } catch (const EOSError&) {
    e->fForFile.clear();
    e->fPath = object;
    e->SynthesizeEntry();
    return e;
  }
  if (!found) throw EOSError(platform::kErrorFileNotFound, pPathToObject);
  return e;
}

}  // namespace qor::enumerators
