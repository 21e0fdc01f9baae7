/*
 * Maps paths to shared volume information objects in a single cache that is created lazily and
 * shared by the whole process. GetDriveInformation looks the path up as given, then with a
 * trailing delimiter, and only on a double miss builds a TVolumeInformation for the delimited path
 * and stores it. Lookups take a shared lock and stores an exclusive one. Keys compare
 * case-insensitively where the platform ignores case in names.
 */
#include "sources/folders/volume_information_cache.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "sysutils/exceptions.hpp"
#include "sources/folders/volume_information.hpp"
#include "platform/volumes.hpp"

namespace qor::enumerators {
namespace {

// Paths compare as the system compares them: ignoring case only where names do.
struct TPathLess {
  // Read each time a comparator is built; the map keeps its own copy, so the setting stays fixed
  // for the map's life.
  bool ignore_case = platform::path_names_ignore_case();
  bool operator()(const std::string& a, const std::string& b) const {
    if (!ignore_case) return a < b;
    // With case ignored, "C:\\" and "c:\\" compare equal and are one key.
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::toupper(x) < std::toupper(y); });
  }
};

}  // namespace

class TVolumeInformationCache::TCache {
 public:
  std::shared_ptr<IVolumeInformation> Find(const std::string& pKey) const {
    std::shared_lock<std::shared_mutex> guard(fLock);
    auto it = fEntries.find(pKey);
    return it == fEntries.end() ? nullptr : it->second;
  }
  // operator[] overwrites: when two threads miss at once, the later store wins, and the first
  // caller keeps an object that is no longer in the cache.
  void Store(const std::string& pKey, std::shared_ptr<IVolumeInformation> pInfo) {
    std::unique_lock<std::shared_mutex> guard(fLock);
    fEntries[pKey] = std::move(pInfo);
  }

 private:
  mutable std::shared_mutex fLock;
  std::map<std::string, std::shared_ptr<IVolumeInformation>, TPathLess> fEntries;
};

std::shared_ptr<TVolumeInformationCache::TCache> TVolumeInformationCache::GetCacheInstance() {
  // An atomic shared_ptr lets threads load and publish the instance without a lock.
  static std::atomic<std::shared_ptr<TCache>> instance;
  auto current = instance.load();
  if (current) return current;
  auto created = std::make_shared<TCache>();
  // A thread that loses the race drops its copy and uses the published one.
  if (instance.compare_exchange_strong(current, created)) return created;
  return current;
}

std::shared_ptr<IVolumeInformation> TVolumeInformationCache::GetDriveInformation(
    const std::string& pPath) {
  // An empty path is rejected here because back() below needs at least one character.
  if (pPath.empty())
    throw EInvalidArgumentValue::with_message(
        "The path given to TVolumeInformationCache.GetDriveInformation() must not be empty");
  auto cache = GetCacheInstance();
  // Entries are stored only under delimited keys, so this lookup hits when the caller already
  // passed the delimiter.
  if (auto hit = cache->Find(pPath)) return hit;
  std::string key = pPath;
  if (key.back() != '/' && key.back() != '\\') key += platform::path_delimiter();
  if (auto hit = cache->Find(key)) return hit;
  // The constructor throws for an unrooted path before anything is stored, so the cache never
  // holds such a key.
  auto info = std::make_shared<TVolumeInformation>(key);
  cache->Store(key, info);
  return info;
}

}  // namespace qor::enumerators
