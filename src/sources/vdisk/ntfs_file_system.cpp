/*
 * Adapts libfsntfs to the vdisk file system interface. The constructor checks the boot sector's
 * name, wraps the block device in a libbfio handle and opens the volume read-only. TVolume owns
 * the library volume, the io handle and a mutex; every library call here runs under that mutex,
 * and content streams hold the TVolume so it outlives them. Items are identified by their MFT
 * entry index in fRef, and ReadFolder and OpenContent reopen them through ByIndex.
 */
#include "sources/vdisk/ntfs_file_system.hpp"

#include <libfsntfs.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "blockio/bfio_handle.hpp"
#include "sources/vdisk/library_content_stream.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

// The Windows directory attribute bit.
constexpr std::uint32_t kDirectory = 0x10;
// NTFS marks folders with "has a file-name index" rather than the directory bit; the bits
// above the Windows attribute range are NTFS's own.
constexpr std::uint32_t kNtfsIndexPresent = 0x10000000;
// Keeps the low 24 attribute bits, dropping NTFS's own bits such as the index-present one.
constexpr std::uint32_t kWindowsAttributes = 0x00FFFFFF;
// MFT entry 5 is the root folder.
constexpr std::uint64_t kRootEntry = 5;
// MFT entries below this are the system metafiles ($MFT ... $Extend, and "." itself).
constexpr std::uint64_t kFirstUserEntry = 16;
// A file reference holds the entry index in its low 48 bits and a sequence number above them; the
// mask keeps the index.
constexpr std::uint64_t kEntryIndexMask = 0x0000FFFFFFFFFFFF;

// Frees any error object the call left, so callers only test the result; the library returns 1 on
// success.
bool ok(int pResult, libfsntfs_error_t*& pError) {
  if (pError) libfsntfs_error_free(&pError);
  return pResult == 1;
}

// Deleter for library entries held by unique_ptr or shared_ptr.
struct TEntryFree {
  void operator()(libfsntfs_file_entry_t* pEntry) const {
    libfsntfs_file_entry_free(&pEntry, nullptr);
  }
};
using TEntryPtr = std::unique_ptr<libfsntfs_file_entry_t, TEntryFree>;

}  // namespace

struct TNtfsFileSystem::TVolume {
  std::unique_ptr<blockio::TBfioHandle> fIo;
  libfsntfs_volume_t* fVolume = nullptr;
  bool fOpen = false;
  std::mutex fLock;  // the library's handles keep positions

  // The volume is closed only when open succeeded and freed only when it was created; fIo is
  // destroyed after this body, so the library lets go of the io handle before it goes.
  ~TVolume() {
    if (fOpen) libfsntfs_volume_close(fVolume, nullptr);
    if (fVolume) libfsntfs_volume_free(&fVolume, nullptr);
  }

  // Callers hold fLock; a failure raises file corrupt.
  TEntryPtr ByIndex(std::uint64_t pIndex) {
    libfsntfs_file_entry_t* entry = nullptr;
    libfsntfs_error_t* error = nullptr;
    if (!ok(libfsntfs_volume_get_file_entry_by_index(fVolume, pIndex, &entry, &error), error))
      throw EOSError(platform::kErrorFileCorrupt);
    return TEntryPtr(entry);
  }
};

namespace {

TVDiskEntry entry_of(libfsntfs_file_entry_t* pEntry) {
  libfsntfs_error_t* error = nullptr;
  TVDiskEntry entry;
  std::size_t name_size = 0;
  if (ok(libfsntfs_file_entry_get_utf8_name_size(pEntry, &name_size, &error), error) &&
      name_size > 1 && name_size <= 1024) {
    std::string name(name_size, '\0');
    if (ok(libfsntfs_file_entry_get_utf8_name(pEntry, reinterpret_cast<std::uint8_t*>(name.data()),
                                              name_size, &error),
           error))
      entry.fName = name.c_str();
  }
  std::uint64_t reference = 0;
  ok(libfsntfs_file_entry_get_file_reference(pEntry, &reference, &error), error);
  // Only the entry index is kept, so fRef can go straight back to ByIndex.
  entry.fRef = reference & kEntryIndexMask;
  std::uint32_t flags = 0;
  // A record without standard information is one the library could not read.
  entry.fDamaged =
      !ok(libfsntfs_file_entry_get_file_attribute_flags(pEntry, &flags, &error), error) ||
      libfsntfs_file_entry_is_corrupted(pEntry, nullptr) == 1;
  if (entry.fDamaged) {
    entry.fFolder = true;
    return entry;
  }
  // A folder has the index-present flag or a directory entries index.
  entry.fFolder = (flags & kNtfsIndexPresent) ||
                  libfsntfs_file_entry_has_directory_entries_index(pEntry, nullptr) == 1;
  entry.fAttributes = (flags & kWindowsAttributes) | (entry.fFolder ? kDirectory : 0);
  if (!entry.fFolder) {
    size64_t size = 0;
    ok(libfsntfs_file_entry_get_size(pEntry, &size, &error), error);
    // fSize is signed, so the size is clamped to INT64_MAX.
    entry.fSize = static_cast<std::int64_t>(std::min<size64_t>(size, INT64_MAX));
    // The clusters of the data's extents; resident data (inside the MFT record) takes none.
    int extents = 0;
    ok(libfsntfs_file_entry_get_number_of_extents(pEntry, &extents, &error), error);
    std::uint64_t allocated = 0;
    // Sparse extents are not counted; allocated sums only the extents with clusters.
    for (int i = 0; i < extents; ++i) {
      off64_t offset = 0;
      size64_t length = 0;
      std::uint32_t extent_flags = 0;
      if (ok(libfsntfs_file_entry_get_extent_by_index(pEntry, i, &offset, &length, &extent_flags,
                                                      &error),
             error) &&
          !(extent_flags & LIBFSNTFS_EXTENT_FLAG_IS_SPARSE))
        allocated += length;
    }
    entry.fAllocated = static_cast<std::int64_t>(std::min<std::uint64_t>(allocated, INT64_MAX));
  }
  // NTFS stores Windows file times (100-ns units since 1601) already.
  std::uint64_t time = 0;
  if (ok(libfsntfs_file_entry_get_modification_time(pEntry, &time, &error), error))
    entry.fLastChange = platform::TQorFileTime{time};
  if (ok(libfsntfs_file_entry_get_access_time(pEntry, &time, &error), error))
    entry.fLastAccess = platform::TQorFileTime{time};
  if (ok(libfsntfs_file_entry_get_creation_time(pEntry, &time, &error), error))
    entry.fCreation = platform::TQorFileTime{time};
  return entry;
}

}  // namespace

TNtfsFileSystem::TNtfsFileSystem(std::shared_ptr<blockio::IBlockDevice> pVolume)
    : fVolume(std::make_shared<TVolume>()) {
  // The boot sector's file-system name before the library is loaded at all.
  std::uint8_t oem[8] = {};
  // The file-system name sits at byte 3 of the boot sector, checked before any library call.
  if (!pVolume->ReadAt(3, oem)) throw EOSError(platform::kErrorIoDevice);
  if (std::memcmp(oem, "NTFS    ", sizeof oem) != 0)
    throw EOSError(platform::kErrorUnrecognizedVolume);
  // The device moves into the libbfio handle, owned by TVolume.
  fVolume->fIo = std::make_unique<blockio::TBfioHandle>(std::move(pVolume));
  libfsntfs_error_t* error = nullptr;
  if (!ok(libfsntfs_volume_initialize(&fVolume->fVolume, &error), error))
    throw EOSError(platform::kErrorNotEnoughMemory);
  // If this throws, the TVolume destructor frees the created volume; fOpen is still false, so no
  // close happens.
  if (!ok(libfsntfs_volume_open_file_io_handle(fVolume->fVolume, fVolume->fIo->Get(),
                                               LIBFSNTFS_OPEN_READ, &error),
          error))
    throw EOSError(platform::kErrorFileCorrupt);
  fVolume->fOpen = true;
}

TNtfsFileSystem::~TNtfsFileSystem() = default;

TVDiskEntry TNtfsFileSystem::Root() {
  std::lock_guard<std::mutex> guard(fVolume->fLock);
  // The root's own times and attributes come from entry 5.
  auto root = entry_of(fVolume->ByIndex(kRootEntry).get());
  // The root is forced nameless, folder and reference 5, even when its record reads as damaged.
  root.fName.clear();
  root.fRef = kRootEntry;
  root.fFolder = true;
  root.fAttributes |= kDirectory;
  return root;
}

std::vector<TVDiskEntry> TNtfsFileSystem::ReadFolder(const TVDiskEntry& pFolder,
                                                     const std::string&) {
  std::lock_guard<std::mutex> guard(fVolume->fLock);
  // A nonexistent index raises file corrupt through ByIndex.
  auto folder = fVolume->ByIndex(pFolder.fRef);
  libfsntfs_error_t* error = nullptr;
  int count = 0;
  if (!ok(libfsntfs_file_entry_get_number_of_sub_file_entries(folder.get(), &count, &error), error))
    throw EOSError(platform::kErrorFileCorrupt);
  std::vector<TVDiskEntry> entries;
  for (int i = 0; i < count; ++i) {
    libfsntfs_file_entry_t* sub = nullptr;
    if (!ok(libfsntfs_file_entry_get_sub_file_entry_by_index(folder.get(), i, &sub, &error),
            error)) {
      // One unreadable MFT record does not hide its siblings.
      entries.push_back({.fFolder = true, .fDamaged = true});
      continue;
    }
    TEntryPtr owned(sub);
    auto entry = entry_of(sub);
    // In the root, every entry below 16 is skipped; elsewhere such a reference becomes a damaged
    // folder keeping its name, except a reference to 5, which stays as read.
    if (entry.fRef < kFirstUserEntry) {
      // The metafiles, and "." in the root; elsewhere such a reference is damage, or the root
      // itself (a loop, which the folder walk reports).
      if (pFolder.fRef == kRootEntry) continue;
      if (entry.fRef != kRootEntry)
        entry = {.fName = entry.fName, .fFolder = true, .fDamaged = true};
    }
    // Damaged entries stay even when nameless.
    if (!entry.fDamaged && (entry.fName.empty() || entry.fName == "." || entry.fName == ".."))
      continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::shared_ptr<IReadStream> TNtfsFileSystem::OpenContent(const TVDiskEntry& pFile) {
  if (pFile.fFolder) throw EOSError(platform::kErrorInvalidParameter);
  std::lock_guard<std::mutex> guard(fVolume->fLock);
  // The entry moves into a shared_ptr with the same deleter, so every copy of read_at shares it
  // and it is freed with the last copy.
  std::shared_ptr<libfsntfs_file_entry_t> entry(fVolume->ByIndex(pFile.fRef).release(),
                                                TEntryFree());
  // read_at takes no lock itself; the stream's Read holds fVolume->fLock around each call.
  auto read_at = [entry](std::uint8_t* pBuffer, std::size_t pSize, std::uint64_t pOffset) {
    libfsntfs_error_t* error = nullptr;
    ssize_t got = libfsntfs_file_entry_read_buffer_at_offset(entry.get(), pBuffer, pSize,
                                                             static_cast<off64_t>(pOffset), &error);
    if (error) libfsntfs_error_free(&error);
    return static_cast<std::int64_t>(got);
  };
  // The stream owns the volume; its read function is destroyed before its owner, so the entry is
  // freed before the volume.
  return std::make_shared<TLibraryContentStream>(fVolume, fVolume->fLock, read_at,
                                                 static_cast<std::uint64_t>(pFile.fSize));
}

}  // namespace qor::enumerators
