/*
 * Parses the VHD footer and, for a dynamic image, its header and block allocation table once in
 * the constructor; ReadAt then maps disk offsets onto the file. A fixed image's data is read
 * directly from the file's start. A dynamic image is read block by block: an unallocated block
 * gives zeros, and an allocated one is read through its sector bitmap, which Bitmap caches for the
 * last block used. fLock serializes dynamic reads, which share that cache.
 */
#include "sources/vdisk/vhd_image.hpp"

#include <algorithm>
#include <cstring>

#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::uint32_t kFixed = 2;
constexpr std::uint32_t kDynamic = 3;
constexpr std::uint32_t kUnallocated = 0xFFFFFFFF;
// Bounds against damaged images: the largest blocks and tables a VHD may have.
constexpr std::uint64_t kMaxBlockSize = 256u << 20;
constexpr std::uint64_t kMaxTableEntries = 1u << 24;

// VHD fields are big-endian.
std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint64_t be64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(be32(p)) << 32 | be32(p + 4);
}

[[noreturn]] void invalid() { throw EOSError(platform::kErrorInvalidData); }

}  // namespace

TVhdImage::TVhdImage(std::shared_ptr<blockio::IBlockDevice> pFile) : fFile(std::move(pFile)) {
  // The footer ends the file; a dynamic image keeps a copy at its start.
  std::uint8_t footer[kSector] = {};
  std::uint64_t file_size = fFile->Size();
  // The footer must fit in the file; without this, file_size - kSector would wrap.
  if (file_size < kSector) invalid();
  // The copy at offset 0 is tried only when the end of the file holds no footer.
  if (!fFile->ReadAt(file_size - kSector, footer) || std::memcmp(footer, "conectix", 8) != 0) {
    if (!fFile->ReadAt(0, footer) || std::memcmp(footer, "conectix", 8) != 0) invalid();
  }
  std::uint32_t type = be32(footer + 60);
  fSize = be64(footer + 48);
  if (type == kFixed) {
    // A fixed image's data lies before the footer, so a disk larger than that is refused.
    if (fSize > file_size - kSector) invalid();
    return;
  }
  // Every type but fixed and dynamic, differencing included, is refused.
  if (type != kDynamic) invalid();
  fDynamic = true;
  std::uint8_t header[1024] = {};
  std::uint64_t header_at = be64(footer + 16);
  if (header_at > file_size || !fFile->ReadAt(header_at, header) ||
      std::memcmp(header, "cxsparse", 8) != 0)
    invalid();
  std::uint64_t table_at = be64(header + 16);
  std::uint64_t entries = be32(header + 28);
  fBlockSize = be32(header + 32);
  // The block size must be a power of two from 512 bytes to 256 MiB; at most 2^24 entries keep the
  // table at 64 MiB.
  if (fBlockSize < kSector || fBlockSize > kMaxBlockSize || (fBlockSize & (fBlockSize - 1)) ||
      entries > kMaxTableEntries)
    invalid();
  // One bit per sector, rounded up to whole sectors: a 2 MiB block has 4096 sectors, thus 512
  // bitmap bytes, so fBitmapSize is 512.
  fBitmapSize = (fBlockSize / kSector / 8 + kSector - 1) / kSector * kSector;
  // Blocks beyond the table read as zeros.
  std::vector<std::uint8_t> table(static_cast<std::size_t>(entries * 4));
  if (table_at > file_size || !fFile->ReadAt(table_at, table)) invalid();
  fTable.resize(static_cast<std::size_t>(entries));
  for (std::size_t i = 0; i < fTable.size(); ++i) fTable[i] = be32(&table[i * 4]);
}

// The bitmap lies just before the block's data; after a failed read the cache is marked empty, so
// a later call reads again.
const std::vector<std::uint8_t>* TVhdImage::Bitmap(std::uint64_t pBlock, std::uint64_t pDataStart) {
  if (fBitmapBlock != pBlock) {
    fBitmap.resize(static_cast<std::size_t>(fBitmapSize));
    if (pDataStart < fBitmapSize || !fFile->ReadAt(pDataStart - fBitmapSize, fBitmap)) {
      fBitmapBlock = UINT64_MAX;
      return nullptr;
    }
    fBitmapBlock = pBlock;
  }
  return &fBitmap;
}

bool TVhdImage::ReadAt(std::uint64_t pOffset, std::span<std::uint8_t> pBuffer) {
  // A read that reaches past the disk fails as a whole; the check subtracts, so it cannot
  // overflow.
  if (pOffset > fSize || pBuffer.size() > fSize - pOffset) return false;
  if (!fDynamic) return fFile->ReadAt(pOffset, pBuffer);
  std::lock_guard<std::mutex> guard(fLock);
  std::size_t done = 0;
  while (done < pBuffer.size()) {
    std::uint64_t at = pOffset + done;
    std::uint64_t block = at / fBlockSize;
    std::uint64_t in_block = at % fBlockSize;
    auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>(pBuffer.size() - done, fBlockSize - in_block));
    auto piece = pBuffer.subspan(done, count);
    std::uint32_t entry =
        block < fTable.size() ? fTable[static_cast<std::size_t>(block)] : kUnallocated;
    if (entry == kUnallocated) {
      std::fill(piece.begin(), piece.end(), std::uint8_t{0});
    } else {
      // Table entries count sectors; the block's data starts after its bitmap.
      std::uint64_t data = static_cast<std::uint64_t>(entry) * kSector + fBitmapSize;
      const auto* bitmap = Bitmap(block, data);
      if (!bitmap) return false;
      // Runs of sectors alike in the bitmap: read as one, or zeros.
      std::size_t run_start = 0;
      while (run_start < count) {
        auto written = [&](std::size_t pAt) {
          std::uint64_t sector = (in_block + pAt) / kSector;
          // Bits run from the most significant: sector 9 is bit 6 of byte 1.
          return ((*bitmap)[static_cast<std::size_t>(sector / 8)] >> (7 - sector % 8)) & 1;
        };
        bool is_written = written(run_start);
        std::size_t run_end = run_start;
        // Each step moves run_end to the next sector boundary, capped at count: with in_block 100
        // and run_end 0, the step goes to 412.
        while (run_end < count && written(run_end) == is_written)
          run_end = std::min<std::size_t>(
              count, (in_block + run_end) / kSector * kSector + kSector - in_block);
        auto run = piece.subspan(run_start, run_end - run_start);
        if (!is_written)
          std::fill(run.begin(), run.end(), std::uint8_t{0});
        else if (!fFile->ReadAt(data + in_block + run_start, run))
          return false;
        run_start = run_end;
      }
    }
    done += count;
  }
  return true;
}

}  // namespace qor::enumerators
