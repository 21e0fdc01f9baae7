#pragma once
// Our own reader of MBR and GPT partition tables. Every value taken from the image is
// checked: overlapping chains and oversized tables are dropped or reported, never followed;
// a partition that reaches beyond the disk is cut to it and says how much is missing.
#include <cstdint>
#include <string>
#include <vector>

#include "blockio/block_device.hpp"

namespace qor::enumerators {

struct TPartition {
  // "Volume{partition GUID}" (GPT, lower-case) or "Partition<n>" (MBR: 1-4 primary, 5 on for
  // the logical partitions of the extended partition, in chain order).
  std::string fName;
  std::uint64_t fOffset = 0;
  std::uint64_t fSize = 0;            // the part on the disk
  std::uint64_t fMissingSectors = 0;  // the part beyond the end of the disk
};

class TPartitionTable {
 public:
  static constexpr std::uint64_t kSectorSize = 512;
  // The partitions of a disk; empty when the disk has no partition table (the whole disk is
  // one volume then). Raises EOSError (the data is invalid) for a GPT disk whose primary and
  // backup headers are both damaged, or when the first sector cannot be read.
  static std::vector<TPartition> Read(blockio::IBlockDevice& pDisk);

  // "Volume{…}" for the 16 bytes of a GPT GUID (first three fields little-endian).
  static std::string GuidName(const std::uint8_t* pGuid);
  // CRC-32 (IEEE) as GPT uses it.
  static std::uint32_t Crc32(const std::uint8_t* pData, std::size_t pSize);
};

}  // namespace qor::enumerators
