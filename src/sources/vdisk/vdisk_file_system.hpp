#pragma once
// What the disk-image enumerators ask of a file-system reader (ISO 9660, FAT, ext, NTFS): the
// root, the entries of a folder and the content of a file. Readers only read; every offset
// and length taken from the image is checked against the volume before it is used.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "enumerators/read_stream.hpp"
#include "platform/file_time.hpp"

namespace qor::enumerators {

// One file or folder of a volume as the listing sees it.
struct TVDiskEntry {
  std::string fName{};
  // The reader's own reference to the entry (inode, MFT index, first sector or cluster).
  std::uint64_t fRef = 0;
  bool fFolder = false;
  std::int64_t fSize = 0;
  std::int64_t fAllocated = 0;
  platform::TQorFileTime fLastChange{};
  platform::TQorFileTime fLastAccess{};
  platform::TQorFileTime fCreation{};
  std::uint32_t fAttributes = 0;
  // A symbolic link's target as stored (empty for other entries, or when the reader does not
  // tell it).
  std::string fLinkTarget{};
  // The entry's own record cannot be read. It is given as a folder (with fFolder) whose
  // listing raises the error: the error is reported for it, it gets no row, and its
  // siblings are still listed.
  bool fDamaged = false;
};

class IVDiskFileSystem {
 public:
  virtual ~IVDiskFileSystem() = default;
  // The root folder of the volume (its name is "").
  virtual TVDiskEntry Root() = 0;
  // The entries of a folder, damaged ones included, without "." and ".."; pPath is the
  // folder's path inside the volume ("/" for the root, "/Docs/" below it). Raises EOSError
  // when it cannot be read.
  virtual std::vector<TVDiskEntry> ReadFolder(const TVDiskEntry& pFolder,
                                              const std::string& pPath) = 0;
  // The content of a file entry; raises EOSError when it cannot be read.
  virtual std::shared_ptr<IReadStream> OpenContent(const TVDiskEntry& pFile) = 0;
};

}  // namespace qor::enumerators
