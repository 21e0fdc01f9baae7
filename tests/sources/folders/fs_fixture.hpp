#pragma once
// Fixture trees for the folder enumerator tests and a helper that reads every item of a level.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "enumerators/enumerator_interfaces.hpp"
#include "sources/folders/file_system_enumerator.hpp"
#include "sources/folders/nt_api_enumerator.hpp"
#include "columns/shell_column_id.hpp"
#include "support/test_support.hpp"

namespace travanel_test {

// Sets access and change time of a path (not following a final link), in seconds since 1970.
// The default and the legacy folder enumerator for a path.
inline std::shared_ptr<qor::enumerators::IHierarchicalEnumerator> nt(
    const std::string& pPath, qor::enumerators::THierarchicalEnumeratorFlags pFlags = {}) {
  return std::make_shared<qor::enumerators::TNTApiEnumerator>(
      pPath, qor::enumerators::THierarchicalEnumeratorOptions::Create(pFlags));
}
inline std::shared_ptr<qor::enumerators::IHierarchicalEnumerator> legacy(
    const std::string& pPath, qor::enumerators::THierarchicalEnumeratorFlags pFlags = {}) {
  return std::make_shared<qor::enumerators::TFileSystemEnumerator>(
      pPath, qor::enumerators::THierarchicalEnumeratorOptions::Create(pFlags));
}

// Turns read-ahead of the walks started while it lives on or off.
class ReadAheadSwitch {
 public:
  explicit ReadAheadSwitch(bool pOn) { setenv("TRAVANEL_READ_AHEAD", pOn ? "1" : "0", 1); }
  ~ReadAheadSwitch() { unsetenv("TRAVANEL_READ_AHEAD"); }
  ReadAheadSwitch(const ReadAheadSwitch&) = delete;
  ReadAheadSwitch& operator=(const ReadAheadSwitch&) = delete;
};

inline void set_times(const std::string& pPath, time_t pAccess, time_t pChange) {
  timespec ts[2] = {{pAccess, 0}, {pChange, 0}};
  utimensat(AT_FDCWD, pPath.c_str(), ts, AT_SYMLINK_NOFOLLOW);
}

struct ItemValues {
  std::string full_path;
  std::string folder_path;
  std::int64_t size = 0;
  std::int64_t allocated = 0;
  std::uint32_t attributes = 0;
  std::uint64_t access = 0, change = 0, creation = 0;
  bool folder = false;
  std::int64_t dir_level = 0;
  bool operator==(const ItemValues&) const = default;
};

// Name -> values of every item of a level.
inline std::map<std::string, ItemValues> read_level(qor::enumerators::IHierarchicalEnumerator& e,
                                                    bool pWithAllocated = true) {
  using qor::metadata::FromViewType;
  using qor::metadata::TViewType;
  std::map<std::string, ItemValues> items;
  while (e.Next()) {
    ItemValues v;
    v.full_path = e.GetFullPath();
    v.folder_path = e.GetFormattedString(FromViewType(TViewType::vt_PathWithoutName));
    v.size = e.GetSize();
    v.allocated = pWithAllocated ? e.GetAllocated() : 0;
    v.attributes = e.GetAttributes();
    v.access = e.GetLastAccessDate().fValue;
    v.change = e.GetLastChangeDate().fValue;
    v.creation =
        static_cast<std::uint64_t>(e.GetPlainValue(FromViewType(TViewType::vt_CreationDate)));
    v.folder = e.IsFolder();
    v.dir_level = e.GetPlainValue(FromViewType(TViewType::vt_DirLevel));
    items[e.GetObjectName()] = v;
  }
  return items;
}

// A folder with one of each kind of item, all with fixed times.
inline void make_mixed_folder(const TempDir& pTmp, const std::string& pFolder) {
  pTmp.mkdir(pFolder);
  pTmp.write(pFolder + "/a.txt", std::string(5000, 'a'));
  pTmp.write(pFolder + "/.hidden", "h");
  pTmp.write(pFolder + "/empty", "");
  std::string ro = pTmp.write(pFolder + "/ro.txt", "read only");
  chmod(ro.c_str(), 0444);
  pTmp.mkdir(pFolder + "/sub");
  pTmp.write(pFolder + "/sub/inner.txt", "inner");
  symlink("a.txt", (pTmp / (pFolder + "/link")).c_str());
  symlink("sub", (pTmp / (pFolder + "/dirlink")).c_str());
  std::string sparse = pTmp / (pFolder + "/sparse.bin");
  int fd = open(sparse.c_str(), O_CREAT | O_WRONLY, 0644);
  ftruncate(fd, 1 << 20);
  close(fd);
  mkfifo((pTmp / (pFolder + "/fifo")).c_str(), 0644);
  for (const char* name : {"a.txt", ".hidden", "empty", "ro.txt", "sub", "link", "dirlink",
                           "sparse.bin", "fifo", "sub/inner.txt"})
    set_times(pTmp / (pFolder + "/" + name), 1600000000, 1500000000);
}

}  // namespace travanel_test
