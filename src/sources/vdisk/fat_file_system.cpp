/*
 * Reads a FAT12, FAT16 or FAT32 volume from a block device. The constructor checks the boot
 * sector, works out the layout, picks the FAT width from the cluster count alone, and loads the
 * FAT into memory. ReadFolder gets a folder's raw bytes from FolderBytes, either the fixed root
 * area or a cluster chain, and turns each 32-byte entry into a TVDiskEntry, joining long-name
 * pieces to their short entry by checksum. File content comes from a stream that calls NextCluster
 * at each cluster boundary. Every chain walk is capped by the cluster count, so a looping FAT
 * cannot run forever.
 */
#include "sources/vdisk/fat_file_system.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "sources/vdisk/little_endian.hpp"
#include "sources/vdisk/vdisk_times.hpp"
#include "sysutils/exceptions.hpp"
#include "sysutils/utf8.hpp"

namespace qor::enumerators {
namespace {

// FolderBytes stops adding clusters once a folder reaches this size (2 MiB).
constexpr std::uint32_t kMaxFolderBytes = 65536 * 32;  // the most entries a FAT folder has
// A FAT whose computed size passes 256 MiB makes the volume unrecognized rather than being loaded.
constexpr std::uint64_t kMaxFatBytes = 256u << 20;
constexpr std::uint8_t kLongName = 0x0F;
constexpr std::uint8_t kVolumeLabel = 0x08;
constexpr std::uint8_t kDirectory = 0x10;

[[noreturn]] void unrecognized() { throw EOSError(platform::kErrorUnrecognizedVolume); }

// Dates hold years since 1980, month and day; times hold hours, minutes and seconds halved; pTenMs
// in 10 ms units adds whole seconds plus a remainder, e.g. 150 adds 1 second and 50 * 100000 to
// the last-but-one field; a zero date gives an empty time.
platform::TQorFileTime fat_time(std::uint16_t pDate, std::uint16_t pTime, int pTenMs) {
  if (pDate == 0) return {};
  return VDiskTimeFromFields(1980 + (pDate >> 9), (pDate >> 5) & 0xF, pDate & 0x1F, pTime >> 11,
                             (pTime >> 5) & 0x3F, (pTime & 0x1F) * 2 + pTenMs / 100,
                             (pTenMs % 100) * 100000LL, 0);
}

// Rotates the sum right by one bit and adds each of the 11 name bytes; long-name pieces store this
// value in byte 13, which ties them to their short entry.
std::uint8_t short_name_checksum(const std::uint8_t* pName) {
  std::uint8_t sum = 0;
  for (int i = 0; i < 11; ++i)
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + pName[i]);
  return sum;
}

// "README.TXT" from the 8.3 fields, lower-cased as the case bits say.
std::string short_name(const std::uint8_t* pEntry) {
  // Drops the space padding and lower-cases ASCII letters only.
  auto part = [](const std::uint8_t* p, int n, bool lower) {
    std::string s(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (lower)
      for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  // Case bits in byte 12: 0x08 lowers the base name, 0x10 the extension.
  std::string name = part(pEntry, 8, pEntry[12] & 0x08);
  // 0xE5 as a first byte marks a deleted entry, so a name starting with that byte is stored as
  // 0x05.
  if (!name.empty() && static_cast<std::uint8_t>(name[0]) == 0x05)
    name[0] = static_cast<char>(0xE5);
  std::string ext = part(pEntry + 8, 3, pEntry[12] & 0x10);
  return ext.empty() ? name : name + "." + ext;
}

// Follows the cluster chain of a file while reading it.
class TFatContentStream : public IReadStream {
 public:
  TFatContentStream(std::shared_ptr<TFatFileSystem> pFs, std::uint32_t pFirst, std::uint64_t pSize)
      : fFs(std::move(pFs)), fCluster(pFirst), fSize(pSize) {}

  platform::Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) override {
    std::size_t done = 0;
    while (done < pBuffer.size() && fPosition < fSize) {
      // The position within the current cluster; reaching 0 past the start of the file means a new
      // cluster begins.
      std::uint32_t in_cluster = static_cast<std::uint32_t>(fPosition % fFs->ClusterSize());
      if (fPosition > 0 && in_cluster == 0) {
        fCluster = fFs->NextCluster(fCluster);
        // A chain may not be longer than the volume has clusters (no loops).
        if (++fSteps > fFs->ClusterCount()) fCluster = 0;
      }
      // NextCluster gives 0 at the chain's end or on a bad link, so a file longer than its chain
      // fails as corrupt instead of reading other data.
      if (!fFs->IsDataCluster(fCluster))
        return platform::Result<std::size_t>::failure(platform::kErrorFileCorrupt);
      // Limited by the room left in the buffer, the rest of the cluster, and the rest of the file.
      std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(
          {pBuffer.size() - done, fFs->ClusterSize() - in_cluster, fSize - fPosition}));
      if (!fFs->Volume().ReadAt(fFs->ClusterOffset(fCluster) + in_cluster,
                                pBuffer.subspan(done, count)))
        return platform::Result<std::size_t>::failure(platform::kErrorIoDevice);
      done += count;
      fPosition += count;
    }
    return done;
  }
  std::uint64_t Size() const override { return fSize; }

 private:
  std::shared_ptr<TFatFileSystem> fFs;
  std::uint32_t fCluster;
  std::uint64_t fSize;
  std::uint64_t fPosition = 0;
  std::uint32_t fSteps = 0;
};

}  // namespace

TFatFileSystem::TFatFileSystem(std::shared_ptr<blockio::IBlockDevice> pVolume)
    : fVolume(std::move(pVolume)) {
  std::array<std::uint8_t, 512> boot{};
  // A sector that cannot be read is an error of its own, not a sign of another file system.
  if (!fVolume->ReadAt(0, boot)) throw EOSError(platform::kErrorIoDevice);
  // The boot signature bytes must be present; without them the volume is not FAT.
  if (boot[510] != 0x55 || boot[511] != 0xAA) unrecognized();
  std::uint32_t bytes_per_sector = le16(&boot[11]);
  std::uint32_t sectors_per_cluster = boot[13];
  std::uint32_t reserved = le16(&boot[14]);
  std::uint32_t fats = boot[16];
  std::uint32_t root_entries = le16(&boot[17]);
  // A zero 16-bit count means the 32-bit field holds the value; the same applies to the FAT size
  // below.
  std::uint32_t total = le16(&boot[19]) ? le16(&boot[19]) : le32(&boot[32]);
  std::uint32_t fat_sectors = le16(&boot[22]) ? le16(&boot[22]) : le32(&boot[36]);
  bool power_of_two = sectors_per_cluster && !(sectors_per_cluster & (sectors_per_cluster - 1));
  if ((bytes_per_sector != 512 && bytes_per_sector != 1024 && bytes_per_sector != 2048 &&
       bytes_per_sector != 4096) ||
      !power_of_two || reserved == 0 || fats == 0 || fats > 4 || fat_sectors == 0 || total == 0)
    unrecognized();
  // A volume cut short by the end of its disk is read as far as it goes.
  fClusterSize = bytes_per_sector * sectors_per_cluster;
  // Root area rounded up to whole sectors, e.g. 512 entries * 32 = 16384 bytes / 512 = 32 sectors.
  std::uint64_t root_sectors = (root_entries * 32ull + bytes_per_sector - 1) / bytes_per_sector;
  std::uint64_t data_sector =
      reserved + static_cast<std::uint64_t>(fats) * fat_sectors + root_sectors;
  if (data_sector >= total) unrecognized();
  fClusterCount = static_cast<std::uint32_t>((total - data_sector) / sectors_per_cluster);
  // The width depends only on the cluster count, e.g. 3000 clusters gives 12 bits and 70000 gives
  // 32.
  fBits = fClusterCount < 4085 ? 12 : fClusterCount < 65525 ? 16 : 32;
  // FAT32 has no fixed root area and keeps its FAT size in the 32-bit field; FAT12/16 must have a
  // fixed root.
  if (fBits == 32 && (root_entries != 0 || le16(&boot[22]) != 0)) unrecognized();
  if (fBits != 32 && root_entries == 0) unrecognized();
  fRootOffset = (reserved + static_cast<std::uint64_t>(fats) * fat_sectors) * bytes_per_sector;
  fRootSize = static_cast<std::uint32_t>(root_entries * 32u);
  fRootCluster = fBits == 32 ? le32(&boot[44]) : 0;
  fDataOffset = data_sector * bytes_per_sector;
  if (fBits == 32 && !IsDataCluster(fRootCluster)) unrecognized();

  // The FAT as far as the clusters go; it must fit in the FAT's sectors.
  std::uint64_t fat_bytes = (static_cast<std::uint64_t>(fClusterCount) + 2) * fBits / 8 + 2;
  // The extra 2 bytes keep the two-byte read at the last 12-bit entry inside the buffer, e.g. 1000
  // clusters: 1002 * 12 / 8 + 2 = 1505 bytes.
  if (fat_bytes > static_cast<std::uint64_t>(fat_sectors) * bytes_per_sector ||
      fat_bytes > kMaxFatBytes)
    unrecognized();
  fFat.resize(static_cast<std::size_t>(fat_bytes));
  // Only the first copy of the FAT is read.
  if (!fVolume->ReadAt(static_cast<std::uint64_t>(reserved) * bytes_per_sector, fFat))
    throw EOSError(platform::kErrorIoDevice);
}

// Returns 0 for an end of chain, a bad-cluster mark, or any link that is not a data cluster.
std::uint32_t TFatFileSystem::NextCluster(std::uint32_t pCluster) const {
  if (!IsDataCluster(pCluster)) return 0;
  std::uint32_t next = 0;
  std::uint32_t end = 0;
  if (fBits == 12) {
    // 12-bit entries pack two into three bytes: cluster 5 starts at byte 7, and odd clusters take
    // the high 12 bits of the pair.
    std::size_t at = pCluster + pCluster / 2;
    std::uint16_t pair = le16(&fFat[at]);
    next = pCluster & 1 ? pair >> 4 : pair & 0xFFF;
    end = 0xFF7;
  } else if (fBits == 16) {
    next = le16(&fFat[pCluster * 2u]);
    end = 0xFFF7;
  } else {
    next = le32(&fFat[pCluster * 4u]) & 0x0FFFFFFF;
    end = 0x0FFFFFF7;
  }
  return next >= end || !IsDataCluster(next) ? 0 : next;
}

std::vector<std::uint8_t> TFatFileSystem::FolderBytes(std::uint32_t pFirstCluster) {
  std::vector<std::uint8_t> bytes;
  // On FAT12/16, reference 0 is the fixed root area, read in one piece.
  if (pFirstCluster == 0 && fBits != 32) {
    bytes.resize(fRootSize);
    if (!fVolume->ReadAt(fRootOffset, bytes)) throw EOSError(platform::kErrorIoDevice);
    return bytes;
  }
  // On FAT32, reference 0 also means the root, which is an ordinary chain.
  std::uint32_t cluster = pFirstCluster == 0 ? fRootCluster : pFirstCluster;
  // Stops at the end of the chain, at the size cap, or after fClusterCount + 1 clusters.
  for (std::uint32_t steps = 0;
       IsDataCluster(cluster) && bytes.size() < kMaxFolderBytes && steps <= fClusterCount;
       ++steps, cluster = NextCluster(cluster)) {
    std::size_t at = bytes.size();
    bytes.resize(at + fClusterSize);
    if (!fVolume->ReadAt(ClusterOffset(cluster), std::span(bytes).subspan(at)))
      throw EOSError(platform::kErrorIoDevice);
  }
  return bytes;
}

TVDiskEntry TFatFileSystem::Root() {
  TVDiskEntry root;
  root.fFolder = true;
  root.fAttributes = kDirectory;
  root.fRef = fBits == 32 ? fRootCluster : 0;
  return root;
}

std::vector<TVDiskEntry> TFatFileSystem::ReadFolder(const TVDiskEntry& pFolder,
                                                    const std::string&) {
  auto bytes = FolderBytes(static_cast<std::uint32_t>(pFolder.fRef));
  std::vector<TVDiskEntry> entries;
  std::vector<std::uint16_t> long_name;
  int long_checksum = -1;
  for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
    const std::uint8_t* e = &bytes[at];
    // A first byte of 0 ends the folder; 0xE5 is a deleted entry and drops any pending long name.
    if (e[0] == 0x00) break;
    if (e[0] == 0xE5) {
      long_checksum = -1;
      continue;
    }
    // The low 5 bits give the piece's order; 0x40 marks the last piece, which is stored first,
    // e.g. a 20-unit name arrives as 0x42 (the buffer is sized to 26 units) and then 0x01.
    if ((e[11] & 0x3F) == kLongName) {
      // Pieces come last first; each holds 13 UTF-16 units.
      int order = e[0] & 0x1F;
      if (order == 0) continue;
      if (e[0] & 0x40) {
        long_name.assign(static_cast<std::size_t>(order) * 13, 0xFFFF);
        long_checksum = e[13];
      }
      // A piece whose checksum differs from the pending one, or that falls beyond the buffer, is
      // discarded.
      if (long_checksum != e[13] || static_cast<std::size_t>(order) * 13 > long_name.size()) {
        long_checksum = -1;
        continue;
      }
      // A piece spreads its 13 units over three runs: 5 at byte 1, 6 at byte 14, 2 at byte 28.
      static constexpr int kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
      for (int i = 0; i < 13; ++i)
        long_name[static_cast<std::size_t>(order - 1) * 13 + i] = le16(e + kOffsets[i]);
      continue;
    }
    // A short entry uses up whatever long name came before it, matched or not.
    int checksum = long_checksum;
    long_checksum = -1;
    if (e[11] & kVolumeLabel) continue;
    std::string name;
    // The long name applies only if the checksum matches; it ends at a 0 terminator or at 0xFFFF
    // padding.
    if (checksum == short_name_checksum(e)) {
      std::vector<std::uint16_t> units;
      for (auto unit : long_name) {
        if (unit == 0 || unit == 0xFFFF) break;
        units.push_back(unit);
      }
      name = sysutils::Utf16ToUtf8(units);
    }
    if (name.empty()) name = short_name(e);
    if (name.empty() || name == "." || name == "..") continue;

    TVDiskEntry entry;
    entry.fName = std::move(name);
    // Keeps the read-only, hidden, system, directory and archive bits.
    entry.fAttributes = e[11] & 0x37;
    entry.fFolder = (e[11] & kDirectory) != 0;
    // The high 16 bits of the first cluster count only on FAT32.
    entry.fRef = (fBits == 32 ? static_cast<std::uint32_t>(le16(e + 20)) << 16 : 0) | le16(e + 26);
    entry.fSize = entry.fFolder ? 0 : le32(e + 28);
    // Allocated size is rounded up to whole clusters, e.g. 5000 bytes with 4096-byte clusters
    // gives 8192.
    entry.fAllocated = entry.fFolder
                           ? 0
                           : static_cast<std::int64_t>(
                                 (static_cast<std::uint64_t>(entry.fSize) + fClusterSize - 1) /
                                 fClusterSize * fClusterSize);
    // Only the creation time has 10 ms units (byte 13); last access stores a date only.
    entry.fCreation = fat_time(le16(e + 16), le16(e + 14), e[13]);
    entry.fLastAccess = fat_time(le16(e + 18), 0, 0);
    entry.fLastChange = fat_time(le16(e + 24), le16(e + 22), 0);
    // Cluster 0 is the root: the folder walk reports the loop. Any other cluster outside the
    // data area is a damaged entry.
    if (entry.fFolder && entry.fRef == 0) entry.fRef = Root().fRef;
    if (entry.fFolder && entry.fRef != Root().fRef &&
        !IsDataCluster(static_cast<std::uint32_t>(entry.fRef)))
      entry.fDamaged = true;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::shared_ptr<IReadStream> TFatFileSystem::OpenContent(const TVDiskEntry& pFile) {
  // Folders have no content stream.
  if (pFile.fFolder) throw EOSError(platform::kErrorInvalidParameter);
  // The stream keeps the file system alive.
  return std::make_shared<TFatContentStream>(shared_from_this(),
                                             static_cast<std::uint32_t>(pFile.fRef),
                                             static_cast<std::uint64_t>(pFile.fSize));
}

}  // namespace qor::enumerators
