/*
 * Lists folders and opens file content on an ext volume on a block device, combining direct reads
 * of on-disk structures with the libfsext library. The constructor validates the superblock and
 * refuses unsupported features before the library is opened. TVolume, shared with content streams,
 * then holds the geometry, the device and the library handle. Inodes are located through group
 * descriptors and checked against metadata checksums. Folder blocks and long link targets come
 * from the library's extent map, and file content is read through a library file entry. Listing
 * and opening take the volume mutex, which each content stream also receives.
 */
#include "sources/vdisk/ext_file_system.hpp"

#include <libfsext.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>
#include <vector>

#include "enumerators/enumerator_interfaces.hpp"
#include "blockio/bfio_handle.hpp"
#include "sources/vdisk/extent_stream.hpp"
#include "sources/vdisk/library_content_stream.hpp"
#include "sources/vdisk/little_endian.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

// The root folder's inode; Root and every listing start from it.
constexpr std::uint32_t kRootInode = 2;

// Inode flags.
constexpr std::uint32_t kCompressedFlag = 0x4;
constexpr std::uint32_t kImmutableFlag = 0x10;
constexpr std::uint32_t kEncryptedFlag = 0x800;
constexpr std::uint32_t kHugeFileFlag = 0x40000;
constexpr std::uint32_t kExtentsFlag = 0x80000;
constexpr std::uint32_t kInlineDataFlag = 0x10000000;
// Feature flags of the superblock.
constexpr std::uint32_t kIncompatFileType = 0x2;
constexpr std::uint32_t kIncompatMetaBg = 0x10;
constexpr std::uint32_t kIncompat64Bit = 0x80;
constexpr std::uint32_t kRoCompatSparseSuper = 0x1;
constexpr std::uint32_t kRoCompatHugeFile = 0x8;
constexpr std::uint32_t kRoCompatMetadataChecksum = 0x400;
constexpr std::uint32_t kIncompatChecksumSeed = 0x2000;
// A folder's bytes beyond this are not read (no real folder comes near it).
constexpr std::uint64_t kMaxFolderBytes = 256u << 20;

// Frees any library error object so callers throw their own codes; the library signals success
// with 1.
bool ok(int pResult, libfsext_error_t*& pError) {
  if (pError) libfsext_error_free(&pError);
  return pResult == 1;
}

// CRC-32C (Castagnoli) as ext4 chains it: no inversion before or after.
std::uint32_t crc32c(std::uint32_t pCrc, const std::uint8_t* pData, std::size_t pSize) {
  for (std::size_t i = 0; i < pSize; ++i) {
    pCrc ^= pData[i];
    // Bitwise reflected CRC: 0u - (pCrc & 1) is all ones when the low bit is set, so the
    // polynomial is XORed in only then, without a branch.
    for (int bit = 0; bit < 8; ++bit) pCrc = (pCrc >> 1) ^ (0x82F63B78u & (0u - (pCrc & 1)));
  }
  return pCrc;
}

// Seconds with the epoch bits and nanoseconds of an extra field (0 when there is none).
platform::TQorFileTime inode_time(std::uint32_t pSeconds, std::uint32_t pExtra) {
  // The low 32 bits are signed, so times before 1970 come out negative. The two low bits of the
  // extra field add multiples of 2^32 seconds, and the upper 30 bits hold nanoseconds, taken
  // modulo 10^9.
  std::int64_t seconds =
      static_cast<std::int32_t>(pSeconds) + (static_cast<std::int64_t>(pExtra & 3) << 32);
  // A time of 0 with no extra field means none was recorded and gives an empty time.
  if (seconds == 0 && pExtra == 0) return {};
  // Times before the range TQorFileTime can hold also give an empty time.
  if (seconds < -platform::TQorFileTime::kUnixEpochSeconds) return {};
  return platform::TQorFileTime::FromUnix(seconds, (pExtra >> 2) % 1000000000);
}

// Deleter shared by unique_ptr and shared_ptr, so a library entry is freed on every path,
// including throws.
struct TEntryFree {
  void operator()(libfsext_file_entry_t* pEntry) const {
    libfsext_file_entry_free(&pEntry, nullptr);
  }
};
using TEntryPtr = std::unique_ptr<libfsext_file_entry_t, TEntryFree>;

// The features this reader cannot list, by the name mke2fs gives them.
struct TFeature {
  // Chooses the feature word the flag is tested in: read-only-compatible when true, incompatible
  // when false.
  bool fReadOnlyCompatible;
  std::uint32_t fFlag;
  const char* fName;
};
constexpr TFeature kUnsupportedFeatures[] = {
    {false, 0x1, "compression"}, {false, 0x8, "journal_dev"}, {false, 0x1000, "dirdata"},
    {false, 0x10000, "encrypt"}, {true, 0x200, "bigalloc"},
};

}  // namespace

// State of one opened volume: the device, the library handles, the lock and the superblock
// geometry. Content streams hold it by shared_ptr, so it outlives the TExtFileSystem while a
// stream is open.
struct TExtFileSystem::TVolume {
  std::shared_ptr<blockio::IBlockDevice> fDevice;
  std::unique_ptr<blockio::TBfioHandle> fIo;
  libfsext_volume_t* fVolume = nullptr;
  bool fOpen = false;
  std::mutex fLock;  // the library's handles keep positions

  std::uint32_t fBlockSize = 0;
  std::uint32_t fInodeSize = 0;
  std::uint32_t fInodesCount = 0;
  std::uint32_t fInodesPerGroup = 0;
  std::uint32_t fBlocksPerGroup = 0;
  std::uint32_t fFirstDataBlock = 0;
  // 32 bytes unless the 64-bit feature gives another descriptor size.
  std::uint32_t fDescSize = 32;
  std::uint32_t fFirstMetaBg = 0;
  std::uint32_t fIncompat = 0;
  std::uint32_t fRoCompat = 0;
  std::uint32_t fChecksumSeed = 0;  // with metadata_csum

  // Close runs only after a successful open; free runs whenever the library handle was created,
  // even if opening failed.
  ~TVolume() {
    if (fOpen) libfsext_volume_close(fVolume, nullptr);
    if (fVolume) libfsext_volume_free(&fVolume, nullptr);
  }

  TEntryPtr ByInode(std::uint32_t pInode) {
    libfsext_file_entry_t* entry = nullptr;
    libfsext_error_t* error = nullptr;
    // Any library failure becomes kErrorFileCorrupt; the returned pointer owns the entry.
    if (!ok(libfsext_volume_get_file_entry_by_inode(fVolume, pInode, &entry, &error), error))
      throw EOSError(platform::kErrorFileCorrupt);
    return TEntryPtr(entry);
  }

  bool HasSuperblockCopy(std::uint64_t pGroup) const {
    // With sparse_super, only groups 0 and 1 and the powers of 3, 5 and 7 keep a superblock copy:
    // group 49 = 7² does, group 10 does not. Without the feature every group does.
    if (!(fRoCompat & kRoCompatSparseSuper) || pGroup <= 1) return true;
    for (std::uint64_t base : {3u, 5u, 7u}) {
      std::uint64_t power = base;
      while (power < pGroup) power *= base;
      if (power == pGroup) return true;
    }
    return false;
  }

  // Where the descriptor of a block group lies (meta_bg spreads them over the groups).
  std::uint64_t GroupDescriptorOffset(std::uint64_t pGroup) const {
    // Descriptors per block, for example 4096 / 32 = 128.
    std::uint64_t per_block = fBlockSize / fDescSize;
    std::uint64_t meta_group = pGroup / per_block;
    // Without meta_bg, the descriptor table starts in the block after the primary superblock's:
    // with 128 per block, group 200 lies in the table's second block at index 72.
    std::uint64_t block = fFirstDataBlock + 1 + pGroup / per_block;
    // With meta_bg, each run of per_block groups keeps its descriptors in the first group of the
    // run, right after that group's superblock copy if it has one.
    if ((fIncompat & kIncompatMetaBg) && meta_group >= fFirstMetaBg) {
      std::uint64_t first = meta_group * per_block;
      block = fFirstDataBlock + first * fBlocksPerGroup + (HasSuperblockCopy(first) ? 1 : 0);
    }
    return block * fBlockSize + (pGroup % per_block) * fDescSize;
  }

  // The on-disk inode; false when it lies outside the volume or is not in use.
  bool ReadInode(std::uint32_t pInode, std::vector<std::uint8_t>& pBytes) const {
    // Inode numbers start at 1, so 0 and numbers above the count are rejected.
    if (pInode == 0 || pInode > fInodesCount) return false;
    // Inode 1 is index 0 of group 0; with 8192 inodes per group, inode 8193 is index 0 of group 1.
    std::uint64_t group = (pInode - 1) / fInodesPerGroup;
    std::uint64_t index = (pInode - 1) % fInodesPerGroup;
    // At most 64 descriptor bytes are read, and the rest of the buffer stays zero.
    std::uint8_t descriptor[64] = {};
    if (!fDevice->ReadAt(
            GroupDescriptorOffset(group),
            std::span<std::uint8_t>(descriptor, std::min<std::uint32_t>(fDescSize, 64))))
      return false;
    // The inode table's block number: the low 32 bits at offset 8, with high bits at 0x28 only in
    // descriptors of 64 bytes or more.
    std::uint64_t table = le32(descriptor + 8);
    if (fDescSize >= 64) table |= static_cast<std::uint64_t>(le32(descriptor + 0x28)) << 32;
    // At least 160 bytes and zero-filled, so reads at fixed offsets stay inside the vector even
    // for 128-byte inodes; bytes that are not read stay zero.
    pBytes.assign(std::max<std::uint32_t>(fInodeSize, 160), 0);
    if (!fDevice->ReadAt(table * fBlockSize + index * fInodeSize,
                         std::span<std::uint8_t>(pBytes.data(), fInodeSize)))
      return false;
    // A free inode (no mode, no links) behind a name is damaged, as is one whose checksum
    // does not match.
    return le16(&pBytes[0]) != 0 && le16(&pBytes[0x1A]) != 0 && ChecksumMatches(pInode, pBytes);
  }

  bool ChecksumMatches(std::uint32_t pInode, const std::vector<std::uint8_t>& pBytes) const {
    // The checksum covers the seed, the inode number, the generation and the inode with its
    // checksum fields read as zeros. Without the metadata_csum feature every inode passes.
    if (!(fRoCompat & kRoCompatMetadataChecksum)) return true;
    std::uint8_t number[4], zeros[2] = {};
    for (int i = 0; i < 4; ++i) number[i] = static_cast<std::uint8_t>(pInode >> (8 * i));
    std::uint32_t crc = crc32c(fChecksumSeed, number, 4);
    crc = crc32c(crc, &pBytes[0x64], 4);  // the generation
    // The first 0x7C bytes, then two zero bytes in place of the low checksum half, then the rest
    // of the first 128 bytes.
    crc = crc32c(crc, pBytes.data(), 0x7C);
    crc = crc32c(crc, zeros, 2);
    crc = crc32c(crc, &pBytes[0x7E], 128 - 0x7E);
    bool has_high = false;
    if (fInodeSize > 128) {
      // The high checksum half at 0x82 counts only when the extra area covers it, that is 128 +
      // extra size ≥ 0x84.
      has_high = 128 + ExtraSize(pBytes) >= 0x84;
      crc = crc32c(crc, &pBytes[128], 0x82 - 128);
      std::size_t rest = 0x82;
      if (has_high) {
        crc = crc32c(crc, zeros, 2);
        rest = 0x84;
      }
      crc = crc32c(crc, &pBytes[rest], fInodeSize - rest);
    }
    std::uint32_t stored = le16(&pBytes[0x7C]) | (has_high ? le16(&pBytes[0x82]) << 16 : 0u);
    // With only the low half stored, only the low 16 bits of the CRC are compared: a CRC of
    // 0x1234ABCD matches a stored 0xABCD.
    return (has_high ? crc : crc & 0xFFFF) == stored;
  }

  std::uint32_t ExtraSize(const std::vector<std::uint8_t>& pInode) const {
    // The extra size from offset 0x80 is capped at the room in the inode, so every offset derived
    // from it stays in bounds.
    return fInodeSize > 128 ? std::min<std::uint32_t>(le16(&pInode[0x80]), fInodeSize - 128) : 0;
  }
  // An extra field of the large inode, 0 when the inode is too small to hold it.
  std::uint32_t Extra(const std::vector<std::uint8_t>& pInode, std::uint32_t pOffset) const {
    // A field counts only when the extra area covers all 4 of its bytes: with an extra size of 32,
    // fields up to offset 0x9C qualify.
    return 128 + ExtraSize(pInode) >= pOffset + 4 ? le32(&pInode[pOffset]) : 0;
  }

  // The bytes of inline data: the 60 bytes of the block map, then the value of the
  // "system.data" extended attribute inside the inode.
  std::vector<std::uint8_t> InlineData(const std::vector<std::uint8_t>& pInode) const {
    std::size_t value_at = 0, value_size = 0;
    std::size_t base = 128 + ExtraSize(pInode);
    // Attribute entries follow a 4-byte header that must match a fixed value. Each entry is 16
    // bytes plus its name, and a zero word ends the list. Value offsets count from just after the
    // header.
    if (base + 4 <= fInodeSize && le32(&pInode[base]) == 0xEA020000) {
      base += 4;
      for (std::size_t at = base; at + 16 <= fInodeSize && le32(&pInode[at]) != 0;) {
        std::size_t name_length = pInode[at];
        if (at + 16 + name_length > fInodeSize) break;
        // The wanted entry has name index 7 and the 4-character name "data".
        if (pInode[at + 1] == 7 && name_length == 4 &&
            std::memcmp(&pInode[at + 16], "data", 4) == 0) {
          value_at = base + le16(&pInode[at + 2]);
          value_size = le32(&pInode[at + 8]);
          // A value reaching past the inode is dropped, leaving only the 60 block-map bytes.
          if (value_at > fInodeSize || value_size > fInodeSize - value_at) value_size = 0;
          break;
        }
        // Entry length rounded up to a multiple of 4: a 4-byte name gives 20, a 5-byte name gives
        // 21 and so 24.
        at += (16 + name_length + 3) & ~std::size_t{3};
      }
    }
    // The 60 block-map bytes at 0x28 always come first, followed by the attribute value.
    std::vector<std::uint8_t> data(60 + value_size);
    std::memcpy(data.data(), &pInode[0x28], 60);
    if (value_size) std::memcpy(data.data() + 60, &pInode[value_at], value_size);
    return data;
  }

  static std::uint64_t Size(const std::vector<std::uint8_t>& pInode) {
    // Size: low 32 bits at offset 4, high 32 bits at 0x6C.
    return le32(&pInode[4]) | static_cast<std::uint64_t>(le32(&pInode[0x6C])) << 32;
  }

  TVDiskEntry EntryOf(std::uint32_t pInode, std::string pName,
                      const std::vector<std::uint8_t>& pBytes) const {
    TVDiskEntry entry;
    entry.fName = std::move(pName);
    // fRef carries the inode number, which ReadFolder, LinkTarget and OpenContent use later.
    entry.fRef = pInode;
    std::uint16_t mode = le16(&pBytes[0]);
    std::uint32_t flags = le32(&pBytes[0x20]);
    std::uint16_t type = mode & 0xF000;
    entry.fFolder = type == 0x4000;
    // Only regular files get a size, clamped to INT64_MAX.
    if (type == 0x8000)
      entry.fSize = static_cast<std::int64_t>(std::min<std::uint64_t>(Size(pBytes), INT64_MAX));
    // The blocks the inode counts (512-byte units, or blocks for a huge file); inline data
    // takes none.
    std::uint64_t blocks = le32(&pBytes[0x1C]) | static_cast<std::uint64_t>(le16(&pBytes[0x74]))
                                                     << 32;
    // With the huge_file feature and the inode's flag, the count is in file-system blocks;
    // otherwise it is in 512-byte units, so 8 units give 4096 bytes. The count is clamped before
    // multiplying so the product cannot overflow.
    std::uint64_t unit =
        (fRoCompat & kRoCompatHugeFile) && (flags & kHugeFileFlag) ? fBlockSize : 512;
    if (!entry.fFolder && !(flags & kInlineDataFlag))
      entry.fAllocated =
          static_cast<std::int64_t>(std::min<std::uint64_t>(blocks, INT64_MAX / unit) * unit);
    // Each time combines its 32-bit seconds with the extra field at the matching offset; creation
    // time exists only when the extra area reaches 0x94.
    entry.fLastAccess = inode_time(le32(&pBytes[0x8]), Extra(pBytes, 0x8C));
    entry.fLastChange = inode_time(le32(&pBytes[0x10]), Extra(pBytes, 0x88));
    if (128 + ExtraSize(pBytes) >= 0x94)
      entry.fCreation = inode_time(le32(&pBytes[0x90]), Extra(pBytes, 0x94));
    // The attribute rules of the folder listing, from the mode bits and inode flags.
    entry.fAttributes = entry.fFolder    ? kFileAttributeDirectory
                        : type == 0x8000 ? kFileAttributeArchive
                        : type == 0xA000 ? kFileAttributeReparsePoint
                                         : kFileAttributeSystem;
    // Read-only when the owner-write bit (octal 0200) is clear or the inode is immutable.
    if (!(mode & 0200) || (flags & kImmutableFlag)) entry.fAttributes |= kFileAttributeReadOnly;
    // Names starting with a dot are hidden, except ".." and the single character "."; the root's
    // empty name is not hidden.
    if (entry.fName.size() > 1 && entry.fName[0] == '.' && entry.fName != "..")
      entry.fAttributes |= kFileAttributeHidden;
    if (flags & kCompressedFlag) entry.fAttributes |= kFileAttributeCompressed;
    if (flags & kEncryptedFlag) entry.fAttributes |= kFileAttributeEncrypted;
    // Sparse when fewer bytes are allocated than the size rounded down to whole blocks: size 10000
    // with 4096-byte blocks needs 8192, so 4096 allocated marks the file sparse.
    if (type == 0x8000 && !(flags & kCompressedFlag) &&
        entry.fAllocated < entry.fSize / fBlockSize * fBlockSize)
      entry.fAttributes |= kFileAttributeSparseFile;
    return entry;
  }

  // A symbolic link's target: inside the inode (a short one, or inline data), else in its
  // block, read through the library.
  std::string LinkTarget(std::uint32_t pInode, const std::vector<std::uint8_t>& pBytes) {
    constexpr std::uint64_t kMaxTarget = 4096;
    // A target is read up to 4096 bytes.
    std::uint64_t size = std::min(Size(pBytes), kMaxTarget);
    std::uint32_t flags = le32(&pBytes[0x20]);
    std::vector<std::uint8_t> data;
    if (flags & kInlineDataFlag) {
      data = InlineData(pBytes);
    } else if (size < 60 && !(flags & kExtentsFlag)) {
      data.assign(pBytes.begin() + 0x28, pBytes.begin() + 0x28 + 60);
    } else {
      try {
        data = MappedBytes(pInode);
      } catch (const EOSError&) {
        return {};  // the link is listed; its target cell stays empty
      }
    }
    // Cut to the recorded size, so padding from the block map or block does not appear in the
    // target.
    data.resize(std::min<std::size_t>(data.size(), static_cast<std::size_t>(size)));
    return {data.begin(), data.end()};
  }

  // The bytes of the blocks of a folder (or a long link target), as the library maps them.
  std::vector<std::uint8_t> MappedBytes(std::uint32_t pInode) {
    // Extents are read in the order the library reports them and appended; sparse extents stay
    // zero-filled.
    auto folder = ByInode(pInode);
    libfsext_error_t* error = nullptr;
    int count = 0;
    if (!ok(libfsext_file_entry_get_number_of_extents(folder.get(), &count, &error), error))
      throw EOSError(platform::kErrorFileCorrupt);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
      off64_t offset = 0;
      size64_t length = 0;
      std::uint32_t flags = 0;
      // The running total is capped at kMaxFolderBytes; an extent that would pass it, or a
      // negative offset, raises kErrorFileCorrupt.
      if (!ok(libfsext_file_entry_get_extent_by_index(folder.get(), i, &offset, &length, &flags,
                                                      &error),
              error) ||
          offset < 0 || length > kMaxFolderBytes - bytes.size())
        throw EOSError(platform::kErrorFileCorrupt);
      std::size_t at = bytes.size();
      bytes.resize(at + length);
      if (!(flags & LIBFSEXT_EXTENT_FLAG_IS_SPARSE) &&
          !fDevice->ReadAt(static_cast<std::uint64_t>(offset), std::span(bytes).subspan(at)))
        throw EOSError(platform::kErrorIoDevice);
    }
    return bytes;
  }

  // The entries of one run of directory records: (inode, name) pairs, names as stored.
  void ParseEntries(const std::uint8_t* pData, std::size_t pSize,
                    std::vector<std::pair<std::uint32_t, std::string>>& pEntries) const {
    // Each record holds the inode (4 bytes) and the record length (2), then the name length: one
    // byte when the file-type feature uses the next byte for a type, two bytes otherwise. The name
    // follows.
    for (std::size_t at = 0; at + 8 <= pSize;) {
      std::uint32_t inode = le32(pData + at);
      std::size_t record = le16(pData + at + 4);
      std::size_t name_length =
          (fIncompat & kIncompatFileType) ? pData[at + 6] : le16(pData + at + 6);
      // A record shorter than 8, not a multiple of 4 or running past the end stops this run, so
      // damage loses only the rest of its own run.
      if (record < 8 || record % 4 != 0 || record > pSize - at) return;
      // Inode 0 marks an unused record; it is skipped, but its length still advances the walk.
      if (inode != 0 && name_length > 0 && 8 + name_length <= record) {
        std::string name(reinterpret_cast<const char*>(pData + at + 8), name_length);
        if (name != "." && name != "..") pEntries.emplace_back(inode, std::move(name));
      }
      at += record;
    }
  }
};

TExtFileSystem::TExtFileSystem(std::shared_ptr<blockio::IBlockDevice> pVolume)
    : fVolume(std::make_shared<TVolume>()) {
  // The superblock, with its magic (0xEF53), before the library is loaded at all.
  std::uint8_t super[1024] = {};
  // The superblock lies 1024 bytes in, whatever the block size.
  if (!pVolume->ReadAt(1024, super)) throw EOSError(platform::kErrorIoDevice);
  if (le16(super + 0x38) != 0xEF53) throw EOSError(platform::kErrorUnrecognizedVolume);
  auto& v = *fVolume;
  v.fDevice = pVolume;
  std::uint32_t log_block = le32(super + 0x18);
  // Block size is 1024 << log: 0 gives 1024 and 2 gives 4096. A log above 6 gives 0, which is
  // rejected below.
  v.fBlockSize = log_block <= 6 ? 1024u << log_block : 0;
  v.fInodesCount = le32(super);
  v.fBlocksPerGroup = le32(super + 0x20);
  v.fInodesPerGroup = le32(super + 0x28);
  v.fFirstDataBlock = le32(super + 0x14);
  // When the word at 0x4C is zero, inodes have the fixed size of 128 bytes; otherwise the size
  // comes from 0x58.
  v.fInodeSize = le32(super + 0x4C) == 0 ? 128 : le16(super + 0x58);
  v.fIncompat = le32(super + 0x60);
  v.fRoCompat = le32(super + 0x64);
  v.fDescSize = (v.fIncompat & kIncompat64Bit) ? le16(super + 0xFE) : 32;
  v.fFirstMetaBg = le32(super + 0x104);
  // The seed is stored at 0x270 when the checksum-seed feature is set; otherwise it is computed
  // from the 16 bytes at 0x68, starting from all ones.
  v.fChecksumSeed =
      (v.fIncompat & kIncompatChecksumSeed) ? le32(super + 0x270) : crc32c(~0u, super + 0x68, 16);
  // Offsets are computed by dividing and multiplying by these values, so each must be non-zero,
  // and the sizes must be powers of two that fit in a block.
  if (v.fBlockSize == 0 || v.fInodesPerGroup == 0 || v.fBlocksPerGroup == 0 || v.fInodeSize < 128 ||
      v.fInodeSize > v.fBlockSize || (v.fInodeSize & (v.fInodeSize - 1)) || v.fDescSize < 32 ||
      v.fDescSize > v.fBlockSize || (v.fDescSize & (v.fDescSize - 1)))
    throw EOSError(platform::kErrorUnrecognizedVolume);
  // Unsupported features are refused before the library is touched, with a message naming the
  // feature.
  for (const auto& feature : kUnsupportedFeatures)
    if ((feature.fReadOnlyCompatible ? v.fRoCompat : v.fIncompat) & feature.fFlag)
      throw EOSError(platform::kErrorNotSupported, "",
                     std::string("The ext file system uses the feature ") + feature.fName +
                         ", which is not read.");
  // pVolume moves into the library's I/O handle only now; v.fDevice keeps its own reference for
  // direct reads.
  v.fIo = std::make_unique<blockio::TBfioHandle>(std::move(pVolume));
  libfsext_error_t* error = nullptr;
  if (!ok(libfsext_volume_initialize(&v.fVolume, &error), error))
    throw EOSError(platform::kErrorNotEnoughMemory);
  if (!ok(libfsext_volume_open_file_io_handle(v.fVolume, v.fIo->Get(), LIBFSEXT_OPEN_READ, &error),
          error))
    throw EOSError(platform::kErrorFileCorrupt);
  // Tells the destructor that the volume needs closing.
  v.fOpen = true;
}

TExtFileSystem::~TExtFileSystem() = default;

TVDiskEntry TExtFileSystem::Root() {
  std::vector<std::uint8_t> inode;
  // The root is read like any other inode, then forced to be a folder whatever its mode says.
  if (!fVolume->ReadInode(kRootInode, inode)) throw EOSError(platform::kErrorFileCorrupt);
  auto root = fVolume->EntryOf(kRootInode, "", inode);
  root.fFolder = true;
  return root;
}

std::vector<TVDiskEntry> TExtFileSystem::ReadFolder(const TVDiskEntry& pFolder,
                                                    const std::string&) {
  // The whole listing runs under the volume lock, because ReadInode, MappedBytes and LinkTarget
  // all use the shared device and library handles.
  std::lock_guard<std::mutex> guard(fVolume->fLock);
  auto inode_number = static_cast<std::uint32_t>(pFolder.fRef);
  std::vector<std::uint8_t> inode;
  if (!fVolume->ReadInode(inode_number, inode)) throw EOSError(platform::kErrorFileCorrupt);
  std::vector<std::pair<std::uint32_t, std::string>> names;
  if (le32(&inode[0x20]) & kInlineDataFlag) {
    // The parent's inode number, then records in the block map and in the attribute.
    auto data = fVolume->InlineData(inode);
    // The first 4 bytes hold the parent's inode number, so records fill the remaining 56 bytes of
    // the block map and then continue in the attribute value.
    fVolume->ParseEntries(data.data() + 4, 56, names);
    fVolume->ParseEntries(data.data() + 60, data.size() - 60, names);
  } else {
    auto bytes = fVolume->MappedBytes(inode_number);
    // Each block is parsed as its own run; the last run may be shorter than a block.
    for (std::size_t at = 0; at < bytes.size(); at += fVolume->fBlockSize)
      fVolume->ParseEntries(bytes.data() + at,
                            std::min<std::size_t>(fVolume->fBlockSize, bytes.size() - at), names);
  }
  std::vector<TVDiskEntry> entries;
  entries.reserve(names.size());
  for (auto& [number, name] : names) {
    // The inode buffer is reused for each entry; each name is moved into its entry.
    if (fVolume->ReadInode(number, inode)) {
      entries.push_back(fVolume->EntryOf(number, std::move(name), inode));
      // Only symbolic links have their target read, and a failed read leaves the target empty.
      if (entries.back().fAttributes & kFileAttributeReparsePoint)
        entries.back().fLinkTarget = fVolume->LinkTarget(number, inode);
    } else {
      // One unreadable inode does not hide its siblings: it is reported under its name.
      entries.push_back(
          {.fName = std::move(name), .fRef = number, .fFolder = true, .fDamaged = true});
    }
  }
  return entries;
}

std::shared_ptr<IReadStream> TExtFileSystem::OpenContent(const TVDiskEntry& pFile) {
  // Only regular files have content (as in folder listings: "Incorrect function").
  if (pFile.fFolder || !(pFile.fAttributes & kFileAttributeArchive))
    throw EOSError(platform::kErrorInvalidFunction);
  std::lock_guard<std::mutex> guard(fVolume->fLock);
  auto number = static_cast<std::uint32_t>(pFile.fRef);
  std::vector<std::uint8_t> inode;
  if (!fVolume->ReadInode(number, inode)) throw EOSError(platform::kErrorFileCorrupt);
  // Inline content comes from the inode bytes read here, and the stream is given the listed size.
  if (le32(&inode[0x20]) & kInlineDataFlag) {
    return std::make_shared<TBytesStream>(fVolume->InlineData(inode),
                                          static_cast<std::uint64_t>(pFile.fSize));
  }
  // The entry moves into a shared_ptr, so the read lambda keeps it alive for as long as the stream
  // holds that lambda.
  std::shared_ptr<libfsext_file_entry_t> entry(fVolume->ByInode(number).release(), TEntryFree());
  auto read_at = [entry](std::uint8_t* pBuffer, std::size_t pSize, std::uint64_t pOffset) {
    libfsext_error_t* error = nullptr;
    ssize_t got = libfsext_file_entry_read_buffer_at_offset(entry.get(), pBuffer, pSize,
                                                            static_cast<off64_t>(pOffset), &error);
    // Library errors are freed here; the lambda reports only the byte count the library returns.
    if (error) libfsext_error_free(&error);
    return static_cast<std::int64_t>(got);
  };
  // The stream gets the shared volume and its lock, so the library handles stay alive after this
  // object is gone.
  return std::make_shared<TLibraryContentStream>(fVolume, fVolume->fLock, read_at,
                                                 static_cast<std::uint64_t>(pFile.fSize));
}

}  // namespace qor::enumerators
