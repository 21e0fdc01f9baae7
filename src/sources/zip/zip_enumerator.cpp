/*
 * Lists the entries of a zip archive as a hierarchy. CreateForPath splits a path into an archive
 * file and an inner prefix. The archive object comes lazily from a TZipStorageService on the first
 * Next, and child levels share that service and archive, naming their folder by entry index
 * instead of by prefix. Next steps through a list of child entry indexes, and the getters read the
 * current entry by that index. A parent drops its cached paths when it hands out a child; the
 * finished child writes its path into a shared string, and TakeHandedBack rebuilds the parent's
 * paths from it.
 */
#include "sources/zip/zip_enumerator.hpp"

#include <algorithm>
#include <cctype>

#include "columns/view_type.hpp"
#include "diagnostics/common_message_manager.hpp"
#include "platform/files.hpp"
#include "platform/path_kind.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

// tolower takes the char through unsigned char, because a negative char value is undefined for
// tolower.
char ascii_lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool starts_with_ignoring_case(const std::string& pText, const std::string& pPrefix) {
  return pText.size() >= pPrefix.size() &&
         std::equal(pPrefix.begin(), pPrefix.end(), pText.begin(),
                    [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

bool ends_with_zip(const std::string& pText) {
  // Only the last four characters are compared, so "A.ZIP" matches and a text shorter than four
  // characters never does.
  return pText.size() >= 4 && starts_with_ignoring_case(pText.substr(pText.size() - 4), ".zip");
}

bool is_delimiter(char c) { return c == '/' || c == platform::kPathDelimiter; }

}  // namespace

TZipEnumerator::TZipEnumerator(const std::string& pPath,
                               const THierarchicalEnumeratorOptions& pOptions,
                               const std::string& pChildEnumPrefix)
    : TBaseVisualHierarchicalEnumerator(pOptions),
      fZipPath(pPath),
      fChildEnumPrefix(pChildEnumPrefix) {
  // Every enumerator below one root shares the root's service and archive object.
  if (auto root = pOptions.RootEnumerator) {
    if (auto provider = std::dynamic_pointer_cast<IRemoteStorageServiceProvider>(root)) {
      auto service =
          std::dynamic_pointer_cast<TZipStorageService>(provider->GetRemoteStorageService());
      // The root's service is reused only for the same archive path; otherwise
      // GetRemoteStorageService makes one on demand.
      if (service && service->ZipPath() == fZipPath) fService = service;
    }
    if (auto zip_root = std::dynamic_pointer_cast<TZipEnumerator>(root);
        zip_root && zip_root->fZipPath == fZipPath)
      fQorZipFile = zip_root->fQorZipFile;
  }
}

std::shared_ptr<IHierarchicalEnumerator> TZipEnumerator::CreateForPath(
    std::string& pPath, const THierarchicalEnumeratorOptions& pOptions) {
  std::string path = pPath;
  if (platform::kPathDelimiter != '/') std::replace(path.begin(), path.end(), '/', '\\');
  std::string container;
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
  // Tries each ".zip" in order. For "/d/a.zip.x/b.zip/e/f", "a.zip" is followed by '.' and
  // skipped, and "b.zip" is followed by a delimiter. This gives the container "/d/a.zip.x/b.zip"
  // unless that is a folder on disk, and the inner part "e/f/". The lowercase copy has the same
  // length, so its positions index path directly.
  for (auto at = lower.find(".zip"); at != std::string::npos; at = lower.find(".zip", at + 1)) {
    std::size_t cut = at + 4;
    if (cut < path.size() && !is_delimiter(path[cut])) continue;
    std::string candidate = path.substr(0, cut);
    // A folder on disk whose name ends in .zip is not an archive, so the search goes on to later
    // matches.
    if (platform::path_kind(candidate) == platform::TPathKind::pkFolder) continue;
    container = candidate;
    break;
  }
  if (container.empty() || !ends_with_zip(container)) return nullptr;

  std::string inner = path.substr(container.size());
  std::replace(inner.begin(), inner.end(), platform::kPathDelimiter, '/');
  while (!inner.empty() && inner.front() == '/') inner.erase(0, 1);
  while (!inner.empty() && inner.back() == '/') inner.pop_back();
  // Prefixes get a trailing '/', but an inner part that itself ends in .zip is left without one.
  if (!inner.empty() && !ends_with_zip(inner)) inner += '/';
  return std::make_shared<TZipEnumerator>(container, pOptions, inner);
}

THierarchicalEnumeratorClass TZipEnumerator::EnumeratorClass() {
  return THierarchicalEnumeratorClass{"TZipEnumerator", "zip:", &TZipEnumerator::CreateForPath};
}

void TZipEnumerator::Register() {
  THierarchicalEnumeratorFactory::RegisterEnumerator(EnumeratorClass(), true);
}

std::string TZipEnumerator::WithPlatformDelimiters(std::string pPath) {
  const char delimiter = GetPathDelimiter().front();
  if (delimiter != '/') std::replace(pPath.begin(), pPath.end(), '/', delimiter);
  return pPath;
}

// After a child level finishes, *fHandedBack holds this level's current item path. For a subfolder
// level, removing the item's name and one delimiter gives the enumerated path: "x.zip\d\e" with
// name length 1 becomes "x.zip\d". The size check keeps the resize from going below zero, and the
// swap frees the string's memory.
void TZipEnumerator::TakeHandedBack() {
  if (!fHandedBack || fHandedBack->empty()) return;
  if (fFullPath.empty()) fFullPath = *fHandedBack;
  if (fEnumeratedPath.empty() && fFolderIndex && fHandedBack->size() > fHandedBackNameLength) {
    fEnumeratedPath = std::move(*fHandedBack);
    fEnumeratedPath.resize(fEnumeratedPath.size() - fHandedBackNameLength - 1);
  }
  std::string().swap(*fHandedBack);
}

std::string TZipEnumerator::GetEnumeratedPath() {
  TakeHandedBack();
  if (fEnumeratedPath.empty()) {
    if (fFolderIndex && fQorZipFile)
      fEnumeratedPath =
          WithPlatformDelimiters(fZipPath + "/" + fQorZipFile->GetItemName(*fFolderIndex));
    else if (fChildEnumPrefix.empty())
      fEnumeratedPath = WithPlatformDelimiters(fZipPath);
    else
      fEnumeratedPath = WithPlatformDelimiters(fZipPath + "/" + fChildEnumPrefix);
  }
  return fEnumeratedPath;
}

std::shared_ptr<IRemoteStorageService> TZipEnumerator::GetRemoteStorageService() {
  if (!fService) fService = std::make_shared<TZipStorageService>(fZipPath);
  return fService;
}

void TZipEnumerator::PrepareArchive() {
  GetRemoteStorageService();
  // The service must exist before the archive object can be taken from it.
  fQorZipFile = fService->GetZipFile();
  LoadChildren();
}

void TZipEnumerator::LoadChildren() {
  std::optional<std::vector<std::size_t>> children;
  if (fFolderIndex)
    children = fQorZipFile->GetItemChildren(*fFolderIndex);
  else
    children = fQorZipFile->GetChildren(fChildEnumPrefix);
  // A prefix or folder index the archive does not have raises path-not-found with this level's
  // path.
  if (!children) throw EOSError(platform::kErrorPathNotFound, GetEnumeratedPath());
  fChildren = std::move(*children);
  fChildrenLoaded = true;
}

bool TZipEnumerator::Next() {
  TakeHandedBack();
  fFullPath.clear();
  if (!fQorZipFile) PrepareArchive();
  // Children are read again on the first step and after Reset has cleared them.
  if (fEnumIndex < 0 || !fChildrenLoaded) LoadChildren();
  const auto count = static_cast<std::int64_t>(fChildren.size());
  if (fEnumIndex + 1 < count) {
    ++fEnumIndex;
    return true;
  }
  // Setting the index to the count makes CurrentIndex throw after the end instead of exposing the
  // last entry.
  fEnumIndex = count;
  // Done: the parent level goes on with this level's path, not with one built again.
  if (fHandBackTo) {
    TakeHandedBack();
    if (!fEnumeratedPath.empty()) *fHandBackTo = std::move(fEnumeratedPath);
    fEnumeratedPath.clear();
  }
  return false;
}

void TZipEnumerator::Reset(THierarchicalEnumeratorFlags pFlags) {
  fEnumIndex = -1;
  fChildrenLoaded = false;
  fChildren.clear();
  fFullPath.clear();
  fEnumeratedPath.clear();
  if (fHandedBack) fHandedBack->clear();
  // Closing lets the next question read a changed archive again.
  if (fQorZipFile) fQorZipFile->Dispose();
  TBaseVisualHierarchicalEnumerator::Reset(pFlags);
}

std::size_t TZipEnumerator::CurrentIndex() const {
  // Throws before the first Next, after the end and after Reset, where there is no current entry.
  if (!fChildrenLoaded || fEnumIndex < 0 ||
      fEnumIndex >= static_cast<std::int64_t>(fChildren.size()))
    throw EInvalidArgumentValue("fEnumIndex", std::to_string(fEnumIndex));
  return fChildren[static_cast<std::size_t>(fEnumIndex)];
}

std::string TZipEnumerator::CurrentName() { return fQorZipFile->GetItemName(CurrentIndex()); }

std::string TZipEnumerator::GetObjectName() { return fQorZipFile->GetItemOwnName(CurrentIndex()); }

std::string TZipEnumerator::GetFullPath() {
  TakeHandedBack();
  if (fFullPath.empty()) fFullPath = WithPlatformDelimiters(fZipPath + "/" + CurrentName());
  return fFullPath;
}

TAttributes TZipEnumerator::GetAttributes() {
  return fQorZipFile->GetItemAttributes(CurrentIndex());
}

std::int64_t TZipEnumerator::GetSize() { return fQorZipFile->GetItemSize(CurrentIndex()); }

std::int64_t TZipEnumerator::GetAllocated() {
  return fQorZipFile->GetItemCompressedSize(CurrentIndex());
}

TQorFileTime TZipEnumerator::GetLastChangeDate() {
  const std::size_t index = CurrentIndex();
  try {
    return fQorZipFile->GetItemLastChangeDate(index);
  } catch (const EOSError& e) {
    // The date and filters asking for it see no date; the entry keeps its row.
    if (fReportedDate != index) {
      fReportedDate = index;
      diagnostics::TCommonMessageManager::WriteError(std::string("Caught Error ") + e.class_name() +
                                                     ": " + e.message() + " at path " +
                                                     sysutils::VisibleText(GetEnumeratedPath()));
    }
    return TQorFileTime{};
  }
}

std::string TZipEnumerator::GetFormattedString(const TShellColumnId& pViewType) {
  if (metadata::IsViewType(pViewType) &&
      metadata::ViewType(pViewType) == metadata::TViewType::vt_Description)
    return fQorZipFile->GetItemComment(CurrentIndex());
  return TBaseVisualHierarchicalEnumerator::GetFormattedString(pViewType);
}

std::shared_ptr<IHierarchicalEnumerator> TZipEnumerator::GetChildHierarchicalEnumerator() {
  if (!IsFolder()) return nullptr;
  // Each child shares the service and archive object and names its folder by entry index, so it
  // needs no prefix.
  auto child = std::make_shared<TZipEnumerator>(fZipPath, ChildOptions());
  // Only the deepest level keeps its paths as text: each level keeping its own would take
  // room in the square of the depth. They are built again when the walk comes back.
  std::string().swap(fEnumeratedPath);
  std::string().swap(fFullPath);
  if (!fHandedBack) fHandedBack = std::make_shared<std::string>();
  std::string().swap(*fHandedBack);
  // Records the current entry's own name length so TakeHandedBack can strip it from the path that
  // the child hands back.
  fHandedBackNameLength = fQorZipFile->GetItemOwnName(CurrentIndex()).size();
  child->fHandBackTo = fHandedBack;
  child->fService = fService;
  child->fQorZipFile = fQorZipFile;
  child->fFolderIndex = CurrentIndex();
  return child;
}

std::shared_ptr<IReadStream> TZipEnumerator::OpenContentStream() {
  return fQorZipFile->OpenItemStream(CurrentIndex());
}

}  // namespace qor::enumerators
