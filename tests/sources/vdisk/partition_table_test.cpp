/*
 * Builds small in-memory disks with hand-written MBR, extended-partition and GPT structures, then
 * checks what TPartitionTable::Read reports for each partition: a name, a byte offset, a byte size
 * and the count of sectors that lie past the disk's end. TMemoryDisk serves reads from a plain
 * byte vector. The helpers write little-endian fields straight into its sectors, so every table
 * must be complete before Read is called. Some tests corrupt bytes after a first Read to check the
 * fall-back to the backup GPT header and the error when no header is valid.
 */
#include "sources/vdisk/partition_table.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "sysutils/exceptions.hpp"

namespace qor::enumerators::vdisk_test {
namespace {

class TMemoryDisk : public blockio::IBlockDevice {
 public:
  explicit TMemoryDisk(std::size_t pSectors) : fBytes(pSectors * 512) {}
  bool ReadAt(std::uint64_t pOffset, std::span<std::uint8_t> pBuffer) override {
    // Comparing the offset first keeps the size minus the offset from wrapping round; a read that
    // would run past the end fails instead of returning a short buffer.
    if (pOffset > fBytes.size() || pBuffer.size() > fBytes.size() - pOffset) return false;
    std::memcpy(pBuffer.data(), fBytes.data() + pOffset, pBuffer.size());
    return true;
  }
  std::uint64_t Size() const override { return fBytes.size(); }
  std::uint8_t* At(std::uint64_t pOffset) { return fBytes.data() + pOffset; }
  std::vector<std::uint8_t> fBytes;
};

// Writes the low byte first, the little-endian order used by MBR and GPT fields.
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(std::uint8_t* p, std::uint64_t v) {
  put32(p, static_cast<std::uint32_t>(v));
  put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

void mbr_entry(TMemoryDisk& pDisk, std::uint64_t pSector, int pSlot, std::uint8_t pType,
               std::uint32_t pStart, std::uint32_t pCount) {
  // The four 16-byte entries start at byte 446 of the sector. Byte 4 of an entry holds the type,
  // byte 8 the first sector and byte 12 the sector count. Each call also stamps the 55 AA
  // signature, so any sector given an entry reads as a table.
  std::uint8_t* e = pDisk.At(pSector * 512 + 446 + pSlot * 16);
  e[4] = pType;
  put32(e + 8, pStart);
  put32(e + 12, pCount);
  pDisk.At(pSector * 512)[510] = 0x55;
  pDisk.At(pSector * 512)[511] = 0xAA;
}

// A GPT header at pLba with 4 entries of 128 bytes at pEntriesLba.
void gpt_header(TMemoryDisk& pDisk, std::uint64_t pLba, std::uint64_t pEntriesLba) {
  std::uint8_t* h = pDisk.At(pLba * 512);
  std::memcpy(h, "EFI PART", 8);
  put32(h + 12, 92);
  put64(h + 24, pLba);
  put64(h + 72, pEntriesLba);
  put32(h + 80, 4);
  put32(h + 84, 128);
  // This CRC covers whatever lies at pEntriesLba now, so the entries must be written before the
  // header.
  put32(h + 88, TPartitionTable::Crc32(pDisk.At(pEntriesLba * 512), 4 * 128));
  // The header CRC field must be zero while the CRC over the 92-byte header is taken, so it is
  // cleared before it is filled.
  put32(h + 16, 0);
  put32(h + 16, TPartitionTable::Crc32(h, 92));
}

// A GPT disk of 200 sectors: two partitions, the second reaching beyond the disk.
TMemoryDisk gpt_disk() {
  TMemoryDisk disk(200);
  // Type EE in the first MBR slot is the protective entry that points Read at the GPT.
  mbr_entry(disk, 0, 0, 0xEE, 1, 199);
  std::uint8_t* e = disk.At(2 * 512);
  e[0] = 1;  // type GUID: anything not zero
  // Bytes 16 to 31 hold the partition GUID that becomes the name; bytes 32 and 40 hold the first
  // and last LBA, both inclusive.
  for (int i = 0; i < 16; ++i) e[16 + i] = static_cast<std::uint8_t>(0x10 + i);
  put64(e + 32, 34);
  put64(e + 40, 99);
  e += 128;
  e[0] = 1;
  put64(e + 32, 150);
  put64(e + 40, 500);                                          // beyond the disk: cut to it
  std::memcpy(disk.At(190 * 512), disk.At(2 * 512), 4 * 128);  // backup entries
  gpt_header(disk, 1, 2);
  gpt_header(disk, 199, 190);
  return disk;
}

TEST(PartitionTableTest, GuidNamesAreMixedEndian) {
  std::uint8_t guid[16];
  for (int i = 0; i < 16; ++i) guid[i] = static_cast<std::uint8_t>(0x10 + i);
  // The first three groups are stored little-endian and printed byte-reversed, and the last two
  // are printed in stored order. For example, bytes 10 11 12 13 print as 13121110.
  EXPECT_EQ(TPartitionTable::GuidName(guid), "Volume{13121110-1514-1716-1819-1a1b1c1d1e1f}");
}

TEST(PartitionTableTest, GptPartitionsAndTheBackupHeader) {
  auto disk = gpt_disk();
  auto parts = TPartitionTable::Read(disk);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].fName, "Volume{13121110-1514-1716-1819-1a1b1c1d1e1f}");
  EXPECT_EQ(parts[0].fOffset, 34u * 512);
  // Sectors 34 to 99 inclusive make 66 sectors.
  EXPECT_EQ(parts[0].fSize, 66u * 512);
  EXPECT_EQ(parts[0].fMissingSectors, 0u);
  EXPECT_EQ(parts[1].fOffset, 150u * 512);
  EXPECT_EQ(parts[1].fSize, 50u * 512);
  // The second partition runs from 150 to 500, which is 351 sectors. The disk ends at sector 199,
  // so 50 sectors remain and 301 are missing.
  EXPECT_EQ(parts[1].fMissingSectors, 301u);
  // A damaged primary header: the backup at the last sector is read.
  disk.At(512)[30] ^= 0xFF;
  // The flipped byte lies inside the 92 bytes covered by the header CRC, so the primary header
  // fails its check.
  parts = TPartitionTable::Read(disk);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].fOffset, 34u * 512);
  // Both damaged: an error, not a guess.
  disk.At(199 * 512)[30] ^= 0xFF;
  EXPECT_THROW(TPartitionTable::Read(disk), EOSError);
}

TEST(PartitionTableTest, MbrPrimaryAndLogicalPartitions) {
  TMemoryDisk disk(400);
  mbr_entry(disk, 0, 0, 0x0C, 10, 50);
  mbr_entry(disk, 0, 1, 0x83, 390, 100);  // beyond the disk: cut to it
  mbr_entry(disk, 0, 3, 0x83, 5000, 10);  // wholly beyond: nothing on the disk
  mbr_entry(disk, 0, 2, 0x05, 100, 300);  // extended: a chain of two logical partitions
  // A logical start counts from its own EBR (100 + 5 = 105). The link to the next EBR counts from
  // the extended partition's start (100 + 50 = 150).
  mbr_entry(disk, 100, 0, 0x07, 5, 20);
  mbr_entry(disk, 100, 1, 0x05, 50, 100);
  mbr_entry(disk, 150, 0, 0x83, 5, 30);
  // A link of zero sectors ends the chain.
  mbr_entry(disk, 150, 1, 0x05, 0, 0);
  // Slots are reported in order, with the extended slot replaced by its chain. The logicals of
  // slot 2, numbered from 5, therefore come between Partition2 and Partition4.
  auto parts = TPartitionTable::Read(disk);
  struct {
    std::string name;
    std::uint64_t offset, size, missing;
  } expected[] = {{"Partition1", 10, 50, 0},
                  {"Partition2", 390, 10, 90},
                  {"Partition5", 105, 20, 0},
                  {"Partition6", 155, 30, 0},
                  {"Partition4", 400, 0, 10}};
  // Partition2 has 100 sectors from 390, so 10 of them fit on the 400-sector disk. Partition4
  // starts at 5000, so it is placed at the disk end with no size and all 10 sectors missing.
  ASSERT_EQ(parts.size(), std::size(expected));
  for (std::size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i].fName, expected[i].name);
    EXPECT_EQ(parts[i].fOffset, expected[i].offset * 512);
    EXPECT_EQ(parts[i].fSize, expected[i].size * 512);
    EXPECT_EQ(parts[i].fMissingSectors, expected[i].missing);
  }
}

TEST(PartitionTableTest, LoopingLogicalChainEnds) {
  TMemoryDisk disk(400);
  mbr_entry(disk, 0, 0, 0x0F, 100, 300);
  mbr_entry(disk, 100, 0, 0x07, 5, 20);
  mbr_entry(disk, 100, 1, 0x05, 50, 100);
  mbr_entry(disk, 150, 0, 0x07, 5, 20);
  mbr_entry(disk, 150, 1, 0x05, 50, 100);  // points back at itself
  // Each EBR adds its logical partition once, and the chain stops at the repeated EBR instead of
  // looping.
  EXPECT_EQ(TPartitionTable::Read(disk).size(), 2u);
}

TEST(PartitionTableTest, NoTable) {
  TMemoryDisk blank(10);
  EXPECT_TRUE(TPartitionTable::Read(blank).empty());
  TMemoryDisk boot_sector(10);  // a file system's boot sector also ends in 55 AA
  // Only the first byte of the first entry is set, and the test expects this sector not to be
  // taken as a partition table.
  boot_sector.At(0)[446] = 0x4D;
  boot_sector.At(0)[510] = 0x55;
  boot_sector.At(0)[511] = 0xAA;
  EXPECT_TRUE(TPartitionTable::Read(boot_sector).empty());
  TMemoryDisk empty(0);
  // A disk with no sectors cannot supply sector 0, and that is an error rather than an empty list.
  EXPECT_THROW(TPartitionTable::Read(empty), EOSError);
}

}  // namespace
}  // namespace qor::enumerators::vdisk_test
