#include "sources/vdisk/ext_file_system.hpp"

#include <libfsext.h>

#include <algorithm>
#include <mutex>

#include "sources/vdisk/bfio_handle.hpp"
#include "sources/vdisk/library_content_stream.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

constexpr std::uint32_t kReadOnly = 0x1;
constexpr std::uint32_t kHidden = 0x2;
constexpr std::uint32_t kSystem = 0x4;
constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kArchive = 0x20;
constexpr std::uint32_t kReparsePoint = 0x400;
constexpr std::uint32_t kRootInode = 2;

bool ok(int pResult, libfsext_error_t*& pError) {
  if (pError) libfsext_error_free(&pError);
  return pResult == 1;
}

platform::TQorFileTime posix_nanoseconds(std::int64_t pNanoseconds) {
  if (pNanoseconds == 0) return {};
  std::int64_t seconds = pNanoseconds / 1000000000;
  std::int64_t rest = pNanoseconds % 1000000000;
  if (rest < 0) {
    rest += 1000000000;
    --seconds;
  }
  if (seconds < -platform::TQorFileTime::kUnixEpochSeconds) return {};
  return platform::TQorFileTime::FromUnix(seconds, static_cast<std::uint32_t>(rest));
}

struct TEntryFree {
  void operator()(libfsext_file_entry_t* pEntry) const {
    libfsext_file_entry_free(&pEntry, nullptr);
  }
};
using TEntryPtr = std::unique_ptr<libfsext_file_entry_t, TEntryFree>;

}  // namespace

struct TExtFileSystem::TVolume {
  std::unique_ptr<TBfioHandle> fIo;
  libfsext_volume_t* fVolume = nullptr;
  bool fOpen = false;
  std::mutex fLock;  // the library's handles keep positions

  ~TVolume() {
    if (fOpen) libfsext_volume_close(fVolume, nullptr);
    if (fVolume) libfsext_volume_free(&fVolume, nullptr);
  }

  TEntryPtr ByInode(std::uint32_t pInode) {
    libfsext_file_entry_t* entry = nullptr;
    libfsext_error_t* error = nullptr;
    if (!ok(libfsext_volume_get_file_entry_by_inode(fVolume, pInode, &entry, &error), error))
      throw EOSError(platform::kErrorFileCorrupt);
    return TEntryPtr(entry);
  }
};

namespace {

TVDiskEntry entry_of(libfsext_file_entry_t* pEntry) {
  libfsext_error_t* error = nullptr;
  TVDiskEntry entry;
  std::size_t name_size = 0;
  if (ok(libfsext_file_entry_get_utf8_name_size(pEntry, &name_size, &error), error) &&
      name_size > 1 && name_size <= 1024) {
    std::string name(name_size, '\0');
    if (ok(libfsext_file_entry_get_utf8_name(pEntry, reinterpret_cast<std::uint8_t*>(name.data()),
                                             name_size, &error),
           error))
      entry.fName = name.c_str();
  }
  std::uint32_t inode = 0;
  ok(libfsext_file_entry_get_inode_number(pEntry, &inode, &error), error);
  entry.fRef = inode;
  std::uint16_t mode = 0;
  ok(libfsext_file_entry_get_file_mode(pEntry, &mode, &error), error);
  std::uint16_t type = mode & 0xF000;
  entry.fFolder = type == 0x4000;
  size64_t size = 0;
  if (type == 0x8000) ok(libfsext_file_entry_get_size(pEntry, &size, &error), error);
  entry.fSize = static_cast<std::int64_t>(std::min<size64_t>(size, INT64_MAX));
  // libfsext does not tell the blocks in use; the size rounded up to 4 KiB blocks stands in.
  entry.fAllocated = (entry.fSize + 4095) / 4096 * 4096;
  std::int64_t time = 0;
  if (ok(libfsext_file_entry_get_modification_time(pEntry, &time, &error), error))
    entry.fLastChange = posix_nanoseconds(time);
  if (ok(libfsext_file_entry_get_access_time(pEntry, &time, &error), error))
    entry.fLastAccess = posix_nanoseconds(time);
  if (ok(libfsext_file_entry_get_creation_time(pEntry, &time, &error), error))
    entry.fCreation = posix_nanoseconds(time);
  // The attribute rules of the folder listing, from the mode bits.
  entry.fAttributes = entry.fFolder    ? kDirectory
                      : type == 0x8000 ? kArchive
                      : type == 0xA000 ? kReparsePoint
                                       : kSystem;
  if (!(mode & 0200)) entry.fAttributes |= kReadOnly;
  if (entry.fName.size() > 1 && entry.fName[0] == '.') entry.fAttributes |= kHidden;
  return entry;
}

}  // namespace

TExtFileSystem::TExtFileSystem(std::shared_ptr<IBlockDevice> pVolume)
    : fVolume(std::make_shared<TVolume>()) {
  // The superblock's magic (0xEF53 at byte 1080) before the library is loaded at all.
  std::uint8_t magic[2] = {};
  if (!pVolume->ReadAt(1080, magic) || magic[0] != 0x53 || magic[1] != 0xEF)
    throw EOSError(platform::kErrorUnrecognizedVolume);
  fVolume->fIo = std::make_unique<TBfioHandle>(std::move(pVolume));
  libfsext_error_t* error = nullptr;
  if (!ok(libfsext_volume_initialize(&fVolume->fVolume, &error), error))
    throw EOSError(platform::kErrorNotEnoughMemory);
  if (!ok(libfsext_volume_open_file_io_handle(fVolume->fVolume, fVolume->fIo->Get(),
                                              LIBFSEXT_OPEN_READ, &error),
          error))
    throw EOSError(platform::kErrorUnrecognizedVolume);
  fVolume->fOpen = true;
}

TExtFileSystem::~TExtFileSystem() = default;

TVDiskEntry TExtFileSystem::Root() {
  std::lock_guard<std::mutex> guard(fVolume->fLock);
  auto root = entry_of(fVolume->ByInode(kRootInode).get());
  root.fName.clear();
  root.fRef = kRootInode;
  return root;
}

std::vector<TVDiskEntry> TExtFileSystem::ReadFolder(const TVDiskEntry& pFolder,
                                                    const std::string&) {
  std::lock_guard<std::mutex> guard(fVolume->fLock);
  auto folder = fVolume->ByInode(static_cast<std::uint32_t>(pFolder.fRef));
  libfsext_error_t* error = nullptr;
  int count = 0;
  if (!ok(libfsext_file_entry_get_number_of_sub_file_entries(folder.get(), &count, &error), error))
    throw EOSError(platform::kErrorFileCorrupt);
  std::vector<TVDiskEntry> entries;
  for (int i = 0; i < count; ++i) {
    libfsext_file_entry_t* sub = nullptr;
    if (!ok(libfsext_file_entry_get_sub_file_entry_by_index(folder.get(), i, &sub, &error), error))
      continue;  // one unreadable inode does not hide its siblings
    TEntryPtr owned(sub);
    auto entry = entry_of(sub);
    if (entry.fName.empty() || entry.fName == "." || entry.fName == "..") continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::shared_ptr<IReadStream> TExtFileSystem::OpenContent(const TVDiskEntry& pFile) {
  if (pFile.fFolder || !(pFile.fAttributes & kArchive))
    throw EOSError(platform::kErrorInvalidParameter);
  std::lock_guard<std::mutex> guard(fVolume->fLock);
  std::shared_ptr<libfsext_file_entry_t> entry(
      fVolume->ByInode(static_cast<std::uint32_t>(pFile.fRef)).release(), TEntryFree());
  auto read_at = [entry](std::uint8_t* pBuffer, std::size_t pSize, std::uint64_t pOffset) {
    libfsext_error_t* error = nullptr;
    ssize_t got = libfsext_file_entry_read_buffer_at_offset(entry.get(), pBuffer, pSize,
                                                            static_cast<off64_t>(pOffset), &error);
    if (error) libfsext_error_free(&error);
    return static_cast<std::int64_t>(got);
  };
  return std::make_shared<TLibraryContentStream>(fVolume, fVolume->fLock, read_at,
                                                 static_cast<std::uint64_t>(pFile.fSize));
}

}  // namespace qor::enumerators
