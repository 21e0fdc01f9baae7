#include "sources/zip/zip_enumerator.hpp"

#include <algorithm>
#include <cctype>

#include "sysutils/exceptions.hpp"
#include "columns/view_type.hpp"
#include "platform/files.hpp"
#include "platform/path_kind.hpp"

namespace qor::enumerators {
namespace {

char ascii_lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool starts_with_ignoring_case(const std::string& pText, const std::string& pPrefix) {
  return pText.size() >= pPrefix.size() &&
         std::equal(pPrefix.begin(), pPrefix.end(), pText.begin(),
                    [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

bool ends_with_zip(const std::string& pText) {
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
  for (auto at = lower.find(".zip"); at != std::string::npos; at = lower.find(".zip", at + 1)) {
    std::size_t cut = at + 4;
    if (cut < path.size() && !is_delimiter(path[cut])) continue;
    std::string candidate = path.substr(0, cut);
    if (platform::path_kind(candidate) == platform::TPathKind::pkFolder) continue;
    container = candidate;
    break;
  }
  if (container.empty() || !ends_with_zip(container)) return nullptr;

  std::string inner = path.substr(container.size());
  std::replace(inner.begin(), inner.end(), platform::kPathDelimiter, '/');
  while (!inner.empty() && inner.front() == '/') inner.erase(0, 1);
  while (!inner.empty() && inner.back() == '/') inner.pop_back();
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
  char delimiter = GetPathDelimiter().front();
  std::replace(pPath.begin(), pPath.end(), '/', delimiter);
  return pPath;
}

std::string TZipEnumerator::GetEnumeratedPath() {
  if (fChildEnumPrefix.empty()) return WithPlatformDelimiters(fZipPath);
  return WithPlatformDelimiters(fZipPath + "/" + fChildEnumPrefix);
}

std::shared_ptr<IRemoteStorageService> TZipEnumerator::GetRemoteStorageService() {
  if (!fService) fService = std::make_shared<TZipStorageService>(fZipPath);
  return fService;
}

void TZipEnumerator::PrepareArchive() {
  GetRemoteStorageService();
  fQorZipFile = fService->GetZipFile();
  LoadChildren();
}

void TZipEnumerator::LoadChildren() {
  std::optional<std::vector<std::size_t>> children;
  if (fFolderIndex)
    children = fQorZipFile->GetItemChildren(*fFolderIndex);
  else
    children = fQorZipFile->GetChildren(fChildEnumPrefix);
  if (!children) throw EOSError(platform::kErrorPathNotFound, GetEnumeratedPath());
  fChildren = std::move(*children);
  fNames = fQorZipFile->GetFileNames();
}

bool TZipEnumerator::Next() {
  if (!fQorZipFile) PrepareArchive();
  if (fEnumIndex < 0 || !fNames) LoadChildren();
  const auto count = static_cast<std::int64_t>(fChildren.size());
  if (fEnumIndex + 1 < count) {
    ++fEnumIndex;
    return true;
  }
  fEnumIndex = count;
  return false;
}

void TZipEnumerator::Reset(THierarchicalEnumeratorFlags pFlags) {
  fEnumIndex = -1;
  fNames.reset();
  fChildren.clear();
  // Closing lets the next question read a changed archive again.
  if (fQorZipFile) fQorZipFile->Dispose();
  TBaseVisualHierarchicalEnumerator::Reset(pFlags);
}

std::size_t TZipEnumerator::CurrentIndex() const {
  if (!fNames || fEnumIndex < 0 || fEnumIndex >= static_cast<std::int64_t>(fChildren.size()))
    throw EInvalidArgumentValue("fEnumIndex", std::to_string(fEnumIndex));
  return fChildren[static_cast<std::size_t>(fEnumIndex)];
}

const std::string& TZipEnumerator::CurrentName() const { return (*fNames)[CurrentIndex()]; }

std::string TZipEnumerator::GetObjectName() {
  // The last component: the prefix may differ from the stored folder name in letter case.
  std::string name = CurrentName();
  if (!name.empty() && name.back() == '/') name.pop_back();
  return name.substr(name.rfind('/') + 1);
}

std::string TZipEnumerator::GetFullPath() {
  return WithPlatformDelimiters(fZipPath + "/" + CurrentName());
}

TAttributes TZipEnumerator::GetAttributes() {
  return fQorZipFile->GetItemAttributes(CurrentIndex());
}

std::int64_t TZipEnumerator::GetSize() { return fQorZipFile->GetItemSize(CurrentIndex()); }

std::int64_t TZipEnumerator::GetAllocated() {
  return fQorZipFile->GetItemCompressedSize(CurrentIndex());
}

TQorFileTime TZipEnumerator::GetLastChangeDate() {
  return fQorZipFile->GetItemLastChangeDate(CurrentIndex());
}

std::string TZipEnumerator::GetFormattedString(const TShellColumnId& pViewType) {
  if (metadata::IsViewType(pViewType) &&
      metadata::ViewType(pViewType) == metadata::TViewType::vt_Description)
    return fQorZipFile->GetItemComment(CurrentIndex());
  return TBaseVisualHierarchicalEnumerator::GetFormattedString(pViewType);
}

std::shared_ptr<IHierarchicalEnumerator> TZipEnumerator::GetChildHierarchicalEnumerator() {
  if (!IsFolder()) return nullptr;
  auto child = std::make_shared<TZipEnumerator>(fZipPath, ChildOptions(), CurrentName());
  child->fService = fService;
  child->fQorZipFile = fQorZipFile;
  child->fFolderIndex = CurrentIndex();
  return child;
}

std::shared_ptr<IReadStream> TZipEnumerator::OpenContentStream() {
  return fQorZipFile->OpenItemStream(CurrentIndex());
}

}  // namespace qor::enumerators
