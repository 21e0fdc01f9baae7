/*
 * Answers what a listed item points at by first checking the item's own type. A symbolic link is
 * read with ReadLinkAt, and a regular file ending in .lnk is parsed by TShellLink::ReadTarget.
 * ResolveLinkTarget runs resolve behind an optional process-wide cache guarded by a mutex, and
 * GetLinkTarget is its uncached form with shortcuts followed. GetReparseTag only tests for a
 * symbolic link. GetEffectiveFullPath classifies the item the same way, then turns a relative
 * symlink target into a normalized path beside the link.
 */
#include "metadata/link_target.hpp"

#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "metadata/shell_link.hpp"
#include "platform/files.hpp"

namespace qor::metadata {
namespace {

// Paths with answers, shared by all threads for the whole process; never invalidated.
class TLinkResolutionCache {
 public:
  static TLinkResolutionCache& Instance() {
    static TLinkResolutionCache instance;
    return instance;
  }
  // Copies the stored answer into pResult under the lock; on a miss pResult is left untouched and
  // false is returned.
  bool Find(const std::string& pPath, TLinkResolutionResult& pResult) {
    std::lock_guard lock(fLock);
    auto it = fEntries.find(pPath);
    if (it == fEntries.end()) return false;
    pResult = it->second;
    return true;
  }
  void Add(const std::string& pPath, const TLinkResolutionResult& pResult) {
    std::lock_guard lock(fLock);
    // emplace leaves an existing entry in place, so when two threads resolve the same path at once
    // the first answer stored stays.
    fEntries.emplace(pPath, pResult);
  }

 private:
  std::mutex fLock;
  std::unordered_map<std::string, TLinkResolutionResult> fEntries;
};

// A folder item's path ends with the delimiter; stat on it would follow a link.
std::string without_trailing_delimiter(const std::string& pPath) {
  // Stops at one character, so "/" stays the root instead of becoming empty; "a/b//" becomes
  // "a/b".
  std::string path = pPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool has_link_extension(const std::string& pPath) {
  // Names shorter than four characters can hold no ".lnk"; otherwise "A.LNK" and "x.lnk" match,
  // while "xlnk" does not.
  if (pPath.size() < 4) return false;
  std::string ext = pPath.substr(pPath.size() - 4);
  // ASCII-only lowercasing, independent of the locale.
  for (auto& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".lnk";
}

// The symlink test comes before the .lnk test, so a symbolic link named x.lnk gives its stored
// target instead of being parsed; each stat or read failure returns an empty destination with that
// error code.
TLinkResolutionResult resolve(const std::string& pPath, bool pFollowShortcuts) {
  const std::string path = without_trailing_delimiter(pPath);
  auto st = platform::StatAt(platform::kCurrentFolderFd, path, platform::sfType, false);
  if (!st) return {"", st.error()};
  if (st->fType == platform::TEntryType::etSymlink) {
    auto target = platform::ReadLinkAt(platform::kCurrentFolderFd, path);
    if (!target) return {"", target.error()};
    return {*target, platform::kErrorSuccess};
  }
  if (pFollowShortcuts && st->fType == platform::TEntryType::etRegular &&
      has_link_extension(path)) {
    auto target = TShellLink::ReadTarget(path);
    if (!target) return {"", target.error()};
    return {*target, platform::kErrorSuccess};
  }
  // Reached for folders, other file types, regular files without .lnk, and .lnk files when
  // shortcuts are not followed.
  return {"", kErrorNotAReparsePoint};
}

}  // namespace

std::uint32_t GetReparseTag(const std::string& pPath) {
  auto st = platform::StatAt(platform::kCurrentFolderFd, without_trailing_delimiter(pPath),
                             platform::sfType, false);
  // A failed stat gives 0, the same answer as for an ordinary item.
  return st && st->fType == platform::TEntryType::etSymlink ? kReparseTagSymlink : 0;
}

TLinkResolutionResult ResolveLinkTarget(const std::string& pPath, bool pFollowShortcuts,
                                        bool pUseCache) {
  TLinkResolutionResult result;
  auto& cache = TLinkResolutionCache::Instance();
  // A hit skips the file system entirely; the key is the path exactly as given, trailing delimiter
  // included.
  if (pUseCache && cache.Find(pPath, result)) return result;
  result = resolve(pPath, pFollowShortcuts);
  // Failures are stored too, so an unreadable path is not tried again for the rest of the process.
  if (pUseCache) cache.Add(pPath, result);
  return result;
}

std::string GetLinkTarget(const std::string& pPath) {
  return ResolveLinkTarget(pPath, true, false).Destination;
}

std::string GetEffectiveFullPath(const std::string& pPath) {
  const std::string path = without_trailing_delimiter(pPath);
  auto st = platform::StatAt(platform::kCurrentFolderFd, path, platform::sfType, false);
  // An item that cannot be examined falls back to pPath as given, trailing delimiter kept.
  if (!st) return pPath;
  if (st->fType == platform::TEntryType::etSymlink) {
    auto target = platform::ReadLinkAt(platform::kCurrentFolderFd, path);
    if (!target || target->empty()) return pPath;
    // Example: link /a/b/l with target ../c gives /a/b/../c, which lexically_normal turns into
    // /a/c; an absolute target is used as it stands.
    std::filesystem::path link(path);
    std::filesystem::path resolved = std::filesystem::path(*target).is_absolute()
                                         ? std::filesystem::path(*target)
                                         : link.parent_path() / *target;
    return resolved.lexically_normal().string();
  }
  if (st->fType == platform::TEntryType::etRegular && has_link_extension(path)) {
    auto target = TShellLink::ReadTarget(path);
    // An unreadable or malformed .lnk, or one with an empty target, falls through to pPath.
    if (target && !target->empty()) return *target;
  }
  return pPath;
}

}  // namespace qor::metadata
