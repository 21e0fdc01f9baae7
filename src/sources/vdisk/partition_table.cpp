/*
 * Turns sector 0 of a disk into a list of partitions as byte ranges, named "PartitionN" or by the
 * partition's GUID. Read checks the boot signature and the status bytes, then either follows a
 * protective entry to the GPT (or its backup) or lists the primary entries and walks each extended
 * partition's chain of boot records. Every sector number from a table is checked against the
 * disk's size; partition_range cuts a partition to the disk and counts what is missing. Crc32
 * checks the GPT header and entry array.
 */
#include "sources/vdisk/partition_table.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <set>

#include "platform/errors.hpp"
#include "sources/vdisk/little_endian.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

constexpr std::uint64_t kSector = TPartitionTable::kSectorSize;
// Bounds on the GPT entry array against damaged headers.
constexpr std::size_t kMaxGptEntries = 1024;
constexpr std::size_t kMaxGptEntrySize = 4096;
// At most this many logical partitions are taken from one extended chain.
constexpr int kMaxLogicalPartitions = 128;

using TSector = std::array<std::uint8_t, kSector>;

std::optional<TSector> read_sector(blockio::IBlockDevice& pDisk, std::uint64_t pLba) {
  TSector sector{};
  // The start check keeps pLba * kSector from overflowing; the device read decides the rest.
  if (pLba > pDisk.Size() / kSector || !pDisk.ReadAt(pLba * kSector, sector)) return std::nullopt;
  return sector;
}

// A range of sectors that lies on the disk, as bytes; nullopt otherwise.
std::optional<TPartition> checked_range(blockio::IBlockDevice& pDisk, std::uint64_t pFirstLba,
                                        std::uint64_t pSectors) {
  std::uint64_t disk_sectors = pDisk.Size() / kSector;
  // With a 100-sector disk, 20 sectors from 90 give nullopt, since only 10 remain.
  if (pSectors == 0 || pFirstLba >= disk_sectors || pSectors > disk_sectors - pFirstLba)
    return std::nullopt;
  return TPartition{"", pFirstLba * kSector, pSectors * kSector};
}

// A partition as its table gives it, cut to the disk: what lies beyond the end is counted in
// fMissingSectors (all of it for a partition that starts beyond the end); nullopt when empty.
std::optional<TPartition> partition_range(blockio::IBlockDevice& pDisk, std::uint64_t pFirstLba,
                                          std::uint64_t pSectors) {
  if (pSectors == 0) return std::nullopt;
  std::uint64_t disk_sectors = pDisk.Size() / kSector;
  std::uint64_t first = std::min(pFirstLba, disk_sectors);
  // With a 100-sector disk, 20 sectors from 90 give 10 inside and 10 missing; from 120, start 100,
  // none inside and 20 missing.
  std::uint64_t inside = pFirstLba >= disk_sectors ? 0 : std::min(pSectors, disk_sectors - first);
  TPartition partition{"", first * kSector, inside * kSector};
  partition.fMissingSectors = pSectors - inside;
  return partition;
}

// The extended partition types: CHS, LBA and Linux extended.
bool is_extended(std::uint8_t pType) { return pType == 0x05 || pType == 0x0F || pType == 0x85; }

// A GPT header at pLba with its entry array, both checked by their CRCs.
std::optional<std::vector<TPartition>> read_gpt(blockio::IBlockDevice& pDisk, std::uint64_t pLba) {
  auto header = read_sector(pDisk, pLba);
  if (!header || std::memcmp(header->data(), "EFI PART", 8) != 0) return std::nullopt;
  std::uint32_t header_size = le32(header->data() + 12);
  // The header size at byte 12 must be at least 92 and fit the sector.
  if (header_size < 92 || header_size > kSector) return std::nullopt;
  TSector copy = *header;
  // The header CRC at byte 16 is computed with its own field zeroed.
  std::memset(copy.data() + 16, 0, 4);
  if (TPartitionTable::Crc32(copy.data(), header_size) != le32(header->data() + 16))
    return std::nullopt;
  // The header's own LBA at byte 24 must match where it was read, so the backup is not accepted in
  // place of the primary and vice versa.
  if (le64(header->data() + 24) != pLba) return std::nullopt;
  // Entry array LBA at 72, entry count at 80, entry size at 84; the array's CRC is at 88.
  std::uint64_t entries_lba = le64(header->data() + 72);
  std::uint32_t count = le32(header->data() + 80);
  std::uint32_t entry_size = le32(header->data() + 84);
  if (count > kMaxGptEntries || entry_size < 128 || entry_size > kMaxGptEntrySize ||
      entry_size % 8 != 0)
    return std::nullopt;
  std::uint64_t bytes = static_cast<std::uint64_t>(count) * entry_size;
  // The array is rounded up to whole sectors; the CRC covers only count * entry_size bytes.
  std::uint64_t sectors = (bytes + kSector - 1) / kSector;
  if (sectors == 0 || !checked_range(pDisk, entries_lba, sectors)) return std::nullopt;
  std::vector<std::uint8_t> entries(static_cast<std::size_t>(sectors * kSector));
  if (!pDisk.ReadAt(entries_lba * kSector, entries)) return std::nullopt;
  if (TPartitionTable::Crc32(entries.data(), static_cast<std::size_t>(bytes)) !=
      le32(header->data() + 88))
    return std::nullopt;

  std::vector<TPartition> partitions;
  static constexpr std::array<std::uint8_t, 16> kUnused{};
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = entries.data() + static_cast<std::size_t>(i) * entry_size;
    // An all-zero type GUID marks an unused entry.
    if (std::memcmp(entry, kUnused.data(), 16) == 0) continue;
    // First and last LBA are inclusive, hence the + 1 below.
    std::uint64_t first = le64(entry + 32), last = le64(entry + 40);
    if (last < first) continue;
    auto range = partition_range(pDisk, first, last - first + 1);
    if (!range) continue;
    // The unique partition GUID at byte 16 names the partition.
    range->fName = TPartitionTable::GuidName(entry + 16);
    partitions.push_back(*range);
  }
  return partitions;
}

// The logical partitions of an extended partition: a chain of extended boot records, each
// relative to the start of the extended partition. The chain is bounded and may not loop.
void read_logical(blockio::IBlockDevice& pDisk, std::uint64_t pExtendedLba, std::uint64_t pExtendedSectors,
                  std::vector<TPartition>& pPartitions) {
  // The set of visited boot records stops a chain that loops back on itself.
  std::set<std::uint64_t> seen;
  std::uint64_t ebr = pExtendedLba;
  int number = 5;
  while (number < 5 + kMaxLogicalPartitions && seen.insert(ebr).second) {
    auto sector = read_sector(pDisk, ebr);
    if (!sector || (*sector)[510] != 0x55 || (*sector)[511] != 0xAA) return;
    const std::uint8_t* first = sector->data() + 446;
    const std::uint8_t* next = first + 16;
    // The first entry is the logical partition, its start relative to this boot record.
    if (first[4] != 0 && !is_extended(first[4])) {
      if (auto range = partition_range(pDisk, ebr + le32(first + 8), le32(first + 12))) {
        range->fName = "Partition" + std::to_string(number);
        pPartitions.push_back(*range);
      }
      // Numbers count only real logical entries, including those cut off the disk entirely.
      ++number;
    }
    // The second entry links to the next boot record, relative to the extended partition's start;
    // zero or a link past its size ends the chain.
    if (!is_extended(next[4]) || le32(next + 8) == 0 || le32(next + 8) >= pExtendedSectors) return;
    ebr = pExtendedLba + le32(next + 8);
  }
}

}  // namespace

// The first three GUID fields are little-endian, so kOrder reverses their bytes; dashes after
// bytes 4, 6, 8 and 10 give 8-4-4-4-12 digits. Leading bytes 00 01 02 03 print as "03020100".
std::string TPartitionTable::GuidName(const std::uint8_t* pGuid) {
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string text = "Volume{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[pGuid[kOrder[i]] >> 4];
    text += kHex[pGuid[kOrder[i]] & 0xF];
  }
  return text + "}";
}

// The reflected CRC-32 with polynomial 0xEDB88320, inverted at start and end; the table is built
// once, on first call.
std::uint32_t TPartitionTable::Crc32(const std::uint8_t* pData, std::size_t pSize) {
  static const auto kTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return table;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < pSize; ++i) crc = kTable[(crc ^ pData[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::vector<TPartition> TPartitionTable::Read(blockio::IBlockDevice& pDisk) {
  auto mbr = read_sector(pDisk, 0);
  // An unreadable sector 0 is invalid data; one without the 55 AA signature gives an empty list.
  if (!mbr) throw EOSError(platform::kErrorInvalidData);
  if ((*mbr)[510] != 0x55 || (*mbr)[511] != 0xAA) return {};
  const std::uint8_t* entries = mbr->data() + 446;
  // A boot sector of a file system also ends in 55 AA: a table has only valid status bytes.
  for (int i = 0; i < 4; ++i)
    if (entries[i * 16] != 0 && entries[i * 16] != 0x80) return {};

  for (int i = 0; i < 4; ++i) {
    if (entries[i * 16 + 4] != 0xEE) continue;
    // Protective MBR: the GPT, or its backup in the last sector.
    if (auto gpt = read_gpt(pDisk, 1)) return *gpt;
    std::uint64_t last = pDisk.Size() / kSector;
    if (last > 1) {
      if (auto gpt = read_gpt(pDisk, last - 1)) return *gpt;
    }
    throw EOSError(platform::kErrorInvalidData);
  }

  std::vector<TPartition> partitions;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* entry = entries + i * 16;
    std::uint8_t type = entry[4];
    if (type == 0) continue;
    if (is_extended(type)) {
      // Its boot records are read as far as they lie on the disk.
      if (auto range = partition_range(pDisk, le32(entry + 8), le32(entry + 12));
          range && range->fSize > 0)
        read_logical(pDisk, le32(entry + 8), le32(entry + 12), partitions);
      continue;
    }
    if (auto range = partition_range(pDisk, le32(entry + 8), le32(entry + 12))) {
      // Primary partitions are numbered by their slot, 1 to 4; logical ones from 5.
      range->fName = "Partition" + std::to_string(i + 1);
      partitions.push_back(*range);
    }
  }
  return partitions;
}

}  // namespace qor::enumerators
