#pragma once
// A VHD image, fixed or dynamic, as a block device: our own reader of its footer, dynamic
// header and block allocation table, read once; a read takes whole runs of a block's data
// at once. Sectors that a dynamic block's bitmap marks unwritten, and unallocated blocks,
// read as zeros. A differencing image would need its parent and is refused.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "blockio/block_device.hpp"

namespace qor::enumerators {

class TVhdImage : public blockio::IBlockDevice {
 public:
  // Raises EOSError 13 (the data is invalid) when the file is no VHD image we can read.
  explicit TVhdImage(std::shared_ptr<blockio::IBlockDevice> pFile);

  bool ReadAt(std::uint64_t pOffset, std::span<std::uint8_t> pBuffer) override;
  std::uint64_t Size() const override { return fSize; }

 private:
  // The sector bitmap of an allocated block, kept for the block read last.
  const std::vector<std::uint8_t>* Bitmap(std::uint64_t pBlock, std::uint64_t pDataStart);

  std::shared_ptr<blockio::IBlockDevice> fFile;
  std::uint64_t fSize = 0;
  bool fDynamic = false;
  std::uint64_t fBlockSize = 0;
  std::uint64_t fBitmapSize = 0;
  std::vector<std::uint32_t> fTable;  // first sector of each block, 0xFFFFFFFF: none
  std::mutex fLock;
  std::uint64_t fBitmapBlock = UINT64_MAX;
  std::vector<std::uint8_t> fBitmap;
};

}  // namespace qor::enumerators
