#pragma once
// Content streams of files inside a volume: a list of extents read from the block device
// (holes read as zeros), or bytes kept in the file's own record.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "enumerators/read_stream.hpp"
#include "blockio/block_device.hpp"

namespace qor::enumerators {

struct TExtent {
  std::uint64_t fOffset = 0;  // on the device
  std::uint64_t fLength = 0;
  bool fZeros = false;  // a hole: no bytes on the device
};

class TExtentStream : public IReadStream {
 public:
  TExtentStream(std::shared_ptr<blockio::IBlockDevice> pDevice, std::vector<TExtent> pExtents,
                std::uint64_t pSize)
      : fDevice(std::move(pDevice)), fExtents(std::move(pExtents)), fSize(pSize) {}

  platform::Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) override {
    std::size_t done = 0;
    while (done < pBuffer.size() && fPosition < fSize) {
      if (fExtent >= fExtents.size())
        return platform::Result<std::size_t>::failure(platform::kErrorFileCorrupt);
      const auto& extent = fExtents[fExtent];
      if (fInExtent >= extent.fLength) {
        ++fExtent;
        fInExtent = 0;
        continue;
      }
      auto count = static_cast<std::size_t>(std::min<std::uint64_t>(
          {pBuffer.size() - done, extent.fLength - fInExtent, fSize - fPosition}));
      auto piece = pBuffer.subspan(done, count);
      if (extent.fZeros)
        std::fill(piece.begin(), piece.end(), std::uint8_t{0});
      else if (!fDevice->ReadAt(extent.fOffset + fInExtent, piece))
        return platform::Result<std::size_t>::failure(platform::kErrorIoDevice);
      done += count;
      fInExtent += count;
      fPosition += count;
    }
    return done;
  }
  std::uint64_t Size() const override { return fSize; }

 private:
  std::shared_ptr<blockio::IBlockDevice> fDevice;
  std::vector<TExtent> fExtents;
  std::uint64_t fSize;
  std::size_t fExtent = 0;
  std::uint64_t fInExtent = 0;
  std::uint64_t fPosition = 0;
};

// Bytes kept with the file's record; beyond them the file reads as zeros.
class TBytesStream : public IReadStream {
 public:
  TBytesStream(std::vector<std::uint8_t> pBytes, std::uint64_t pSize)
      : fBytes(std::move(pBytes)), fSize(pSize) {}
  platform::Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) override {
    auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(pBuffer.size(), fSize - fPosition));
    for (std::size_t i = 0; i < count; ++i)
      pBuffer[i] =
          fPosition + i < fBytes.size() ? fBytes[static_cast<std::size_t>(fPosition + i)] : 0;
    fPosition += count;
    return count;
  }
  std::uint64_t Size() const override { return fSize; }

 private:
  std::vector<std::uint8_t> fBytes;
  std::uint64_t fSize;
  std::uint64_t fPosition = 0;
};

}  // namespace qor::enumerators
