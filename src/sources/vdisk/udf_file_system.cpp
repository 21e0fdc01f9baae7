/*
 * Lists a UDF volume through libudf and reads file content itself from the file entry's allocation
 * descriptors. HasUdf only scans the volume recognition sequence on the raw device. The
 * constructor then opens the image by path in the library and keeps its root dirent, whose
 * partition start turns the partition-relative block numbers stored in fRef into device blocks.
 * Root and ReadFolder go through the library under TImage::fLock, while OpenContent reads
 * descriptor blocks straight from the device, so the fRef a listing stores is what OpenContent
 * later needs.
 */
#include "sources/vdisk/udf_file_system.hpp"

#include <cdio/udf.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "enumerators/enumerator_interfaces.hpp"
#include "sources/vdisk/extent_stream.hpp"
#include "sources/vdisk/little_endian.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

// Block size the library uses; every block number taken from descriptors and file identifiers
// counts in these units.
constexpr std::uint64_t kBlock = UDF_BLOCKSIZE;
// Descriptor tags.
constexpr std::uint16_t kAllocationExtent = 258;
constexpr std::uint16_t kFileEntry = 261;
constexpr std::uint16_t kExtendedFileEntry = 266;
// Bound against damaged images: no real file needs more chained descriptor blocks.
constexpr int kMaxDescriptorBlocks = 4096;

// Times of zero or before 1970 give an empty time rather than a date before the epoch.
platform::TQorFileTime unix_time(time_t pSeconds) {
  if (pSeconds <= 0) return {};
  return platform::TQorFileTime::FromUnix(static_cast<std::int64_t>(pSeconds));
}

// Deleter so a unique_ptr can hold dirents that the library may instead free itself; ownership is
// then dropped with release().
struct TDirentFree {
  void operator()(udf_dirent_t* pDirent) const { udf_dirent_free(pDirent); }
};
using TDirentPtr = std::unique_ptr<udf_dirent_t, TDirentFree>;

}  // namespace

// State shared by every call: the device for raw reads, and the library handle and root dirent,
// both freed in the destructor, the root before the handle.
struct TUdfFileSystem::TImage {
  std::shared_ptr<blockio::IBlockDevice> fDevice;
  udf_t* fUdf = nullptr;
  udf_dirent_t* fRoot = nullptr;
  std::uint64_t fPartitionStart = 0;
  std::mutex fLock;  // the library keeps read positions in its handles
  ~TImage() {
    if (fRoot) udf_dirent_free(fRoot);
    if (fUdf) udf_close(fUdf);
  }
  // The block number comes from the image, so it is bounded by the device size before it is
  // multiplied; a value such as 2^60 would otherwise wrap pBlock * kBlock.
  bool ReadBlock(std::uint64_t pBlock, std::vector<std::uint8_t>& pBytes) const {
    pBytes.resize(kBlock);
    return pBlock <= fDevice->Size() / kBlock && fDevice->ReadAt(pBlock * kBlock, pBytes);
  }
};

bool TUdfFileSystem::HasUdf(blockio::IBlockDevice& pImage) {
  std::uint8_t descriptor[8] = {};
  // Each sector from 16 on holds one type byte, then a 5-byte identifier; the scan ends with false
  // at a read failure, at an unknown identifier, or after 32 sectors without NSR02/NSR03.
  for (std::uint64_t sector = 16; sector < 16 + 32; ++sector) {
    if (!pImage.ReadAt(sector * kBlock, descriptor)) return false;
    if (std::memcmp(descriptor + 1, "NSR02", 5) == 0 ||
        std::memcmp(descriptor + 1, "NSR03", 5) == 0)
      return true;
    // Past the sequence: neither a volume descriptor nor an extended area descriptor.
    if (std::memcmp(descriptor + 1, "CD001", 5) != 0 &&
        std::memcmp(descriptor + 1, "BEA01", 5) != 0 &&
        std::memcmp(descriptor + 1, "TEA01", 5) != 0 &&
        std::memcmp(descriptor + 1, "BOOT2", 5) != 0 &&
        std::memcmp(descriptor + 1, "CDW02", 5) != 0)
      return false;
  }
  return false;
}

TUdfFileSystem::TUdfFileSystem(const std::string& pImagePath, std::shared_ptr<blockio::IBlockDevice> pImage)
    : fImage(std::make_shared<TImage>()) {
  fImage->fDevice = std::move(pImage);
  // The library opens the file by its own path; pImage is kept only for content reads.
  fImage->fUdf = udf_open(pImagePath.c_str());
  if (fImage->fUdf) fImage->fRoot = udf_get_root(fImage->fUdf, true, 0);
  // A failed open and a missing root both raise unrecognized volume, which Open in the disk code
  // catches to list the ISO 9660 tree instead.
  if (!fImage->fRoot) throw EOSError(platform::kErrorUnrecognizedVolume);
  // OpenContent adds this partition start to every partition-relative block number.
  fImage->fPartitionStart = fImage->fRoot->i_part_start;
}

TUdfFileSystem::~TUdfFileSystem() = default;

TVDiskEntry TUdfFileSystem::Root() {
  TVDiskEntry root;
  root.fFolder = true;
  root.fAttributes = kFileAttributeReadOnly | kFileAttributeDirectory;
  std::lock_guard<std::mutex> guard(fImage->fLock);
  root.fLastChange = unix_time(udf_get_modification_time(fImage->fRoot));
  root.fLastAccess = unix_time(udf_get_access_time(fImage->fRoot));
  // The root's parent entry points at the root itself: its file entry is the root's.
  if (TDirentPtr children{udf_fopen(fImage->fRoot, "/")}; children) {
    if (udf_readdir(children.get())) {
      if (children->fid && (children->fid->file_characteristics & UDF_FILE_PARENT))
        root.fRef = children->fid->icb.loc.lba;
    } else {
      children.release();  // the library freed it at the end
    }
  }
  return root;
}

// pFolder is unused: every folder other than the root is found again by its path.
std::vector<TVDiskEntry> TUdfFileSystem::ReadFolder(const TVDiskEntry&, const std::string& pPath) {
  std::lock_guard<std::mutex> guard(fImage->fLock);
  // The root is read from a copy of its entry; any other folder is found by its path and
  // opened. The library's cursor is the folder's entry itself.
  TDirentPtr found;
  udf_dirent_t* child = udf_fopen(fImage->fRoot, "/");
  if (pPath != "/") {
    udf_dirent_free(child);
    // pPath carries a leading and a trailing slash: "/Docs/" becomes "Docs".
    std::string inner = pPath.substr(1, pPath.size() - 2);
    found.reset(udf_fopen(fImage->fRoot, inner.c_str()));
    // A path the library cannot find is reported as a corrupt file.
    if (!found) throw EOSError(platform::kErrorFileCorrupt);
    child = udf_opendir(found.get());
  }
  std::vector<TVDiskEntry> entries;
  // udf_readdir frees the cursor when it reaches the end.
  for (; child && udf_readdir(child);) {
    const udf_fileid_desc_t* fid = child->fid;
    // Parent and deleted entries are skipped, and so are unnamed ones, so the listing holds no
    // "..".
    if (!fid || (fid->file_characteristics & (UDF_FILE_PARENT | UDF_FILE_DELETED))) continue;
    const char* name = udf_get_filename(child);
    if (!name || !*name) continue;
    TVDiskEntry entry;
    entry.fName = name;
    entry.fRef = fid->icb.loc.lba;
    // POSIX file type bits: a symbolic link (no S_ISLNK on every system).
    bool symlink = (udf_get_posix_filemode(child) & 0170000) == 0120000;
    entry.fFolder = !symlink && udf_is_dir(child);
    // Folders and links keep size 0; the allocated size counts recorded blocks, so 3 blocks give
    // 6144 bytes.
    if (!entry.fFolder && !symlink) {
      entry.fSize = static_cast<std::int64_t>(udf_get_file_length(child));
      entry.fAllocated = static_cast<std::int64_t>(child->fe.logblks_recorded * kBlock);
    }
    entry.fLastChange = unix_time(udf_get_modification_time(child));
    entry.fLastAccess = unix_time(udf_get_access_time(child));
    entry.fAttributes = kFileAttributeReadOnly | (entry.fFolder ? kFileAttributeDirectory : 0) |
                        (symlink ? kFileAttributeReparsePoint : 0) |
                        ((fid->file_characteristics & UDF_FILE_HIDDEN) ? kFileAttributeHidden : 0);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::shared_ptr<IReadStream> TUdfFileSystem::OpenContent(const TVDiskEntry& pFile) {
  // The length of the stream comes from the listing's fSize, not from the file entry.
  if (pFile.fFolder || pFile.fSize < 0) throw EOSError(platform::kErrorInvalidParameter);
  const auto& image = *fImage;
  const std::uint64_t start = image.fPartitionStart;
  std::vector<std::uint8_t> entry;
  if (!image.ReadBlock(start + pFile.fRef, entry)) throw EOSError(platform::kErrorIoDevice);
  std::uint16_t tag = le16(&entry[0]);
  if (tag != kFileEntry && tag != kExtendedFileEntry) throw EOSError(platform::kErrorFileCorrupt);
  bool extended = tag == kExtendedFileEntry;
  // The extended file entry is 40 bytes longer before these fields, so the two lengths and the
  // descriptor area start at 208, 212 and 216 instead of 168, 172 and 176.
  std::uint32_t attributes_length = le32(&entry[extended ? 208 : 168]);
  std::uint32_t descriptors_length = le32(&entry[extended ? 212 : 172]);
  std::size_t at = (extended ? 216 : 176) + static_cast<std::size_t>(attributes_length);
  // Both lengths come from the image: the area must end inside the block, and the check subtracts
  // instead of adding so a huge descriptors_length cannot wrap.
  if (at > kBlock || descriptors_length > kBlock - at) throw EOSError(platform::kErrorFileCorrupt);
  auto size = static_cast<std::uint64_t>(pFile.fSize);
  // The low three bits of the flags choose how the data is kept: 0 uses 8-byte descriptors, 1 uses
  // 16-byte ones, 3 embeds it in the entry.
  int type = le16(&entry[34]) & 7;
  if (type == 3)  // the data inside the file entry
    return std::make_shared<TBytesStream>(
        std::vector<std::uint8_t>(
            entry.begin() + static_cast<std::ptrdiff_t>(at),
            entry.begin() + static_cast<std::ptrdiff_t>(at + descriptors_length)),
        size);
  if (type != 0 && type != 1) throw EOSError(platform::kErrorUnsupportedCompression);
  std::size_t descriptor_size = type == 0 ? 8 : 16;
  std::vector<TExtent> extents;
  std::vector<std::uint8_t> block = std::move(entry);
  std::uint64_t covered = 0;
  // Descriptors are taken until they cover size; too little area left or a zero length ends the
  // walk early, which the check after the loop turns into an error.
  for (int blocks = 0; covered < size;) {
    if (descriptors_length < descriptor_size) break;
    std::uint32_t word = le32(&block[at]);
    // The top two bits are the extent's kind, the rest its byte length: 0x40000800 gives kind 1
    // and 2048 bytes.
    std::uint64_t length = word & 0x3FFFFFFF;
    std::uint32_t kind = word >> 30;
    // Only the first four bytes of the position are used, for long descriptors as for short ones,
    // as a block in the partition.
    std::uint64_t position = le32(&block[at + 4]);
    at += descriptor_size;
    descriptors_length -= static_cast<std::uint32_t>(descriptor_size);
    if (length == 0) break;
    if (kind == 3) {
      // The descriptors go on in an allocation extent descriptor block.
      if (++blocks > kMaxDescriptorBlocks || !image.ReadBlock(start + position, block) ||
          le16(&block[0]) != kAllocationExtent)
        throw EOSError(platform::kErrorFileCorrupt);
      // Descriptors in a continuation block follow a 24-byte header; the length at offset 20 is
      // capped so they cannot run past the block.
      at = 24;
      descriptors_length = std::min<std::uint32_t>(le32(&block[20]), kBlock - 24);
      continue;
    }
    // Positions become device byte offsets; kind 0 gives false as the third field, every other
    // kind gives true.
    extents.push_back({(start + position) * kBlock, length, kind != 0});
    covered += length;
  }
  // Extents that cover less than the file's size mean a broken chain.
  if (covered < size) throw EOSError(platform::kErrorFileCorrupt);
  return std::make_shared<TExtentStream>(image.fDevice, std::move(extents), size);
}

}  // namespace qor::enumerators
