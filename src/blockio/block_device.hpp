#pragma once
// Random read access to a disk image's sectors or to a range of them (a partition). Reads
// outside the device fail; nothing is ever written.
#include <cstdint>
#include <memory>
#include <span>

namespace qor::blockio {

class IBlockDevice {
 public:
  virtual ~IBlockDevice() = default;
  // Fills the whole buffer from pOffset; false when the range is outside the device or the
  // image cannot be read there.
  virtual bool ReadAt(std::uint64_t pOffset, std::span<std::uint8_t> pBuffer) = 0;
  virtual std::uint64_t Size() const = 0;
};

// The bytes [pOffset, pOffset + pSize) of another device, clipped to it.
class TBlockDeviceRange : public IBlockDevice {
 public:
  TBlockDeviceRange(std::shared_ptr<IBlockDevice> pDevice, std::uint64_t pOffset,
                    std::uint64_t pSize)
      : fDevice(std::move(pDevice)), fOffset(pOffset), fSize(pSize) {
    std::uint64_t total = fDevice->Size();
    if (fOffset > total) fOffset = total;
    if (fSize > total - fOffset) fSize = total - fOffset;
  }
  bool ReadAt(std::uint64_t pOffset, std::span<std::uint8_t> pBuffer) override {
    if (pOffset > fSize || pBuffer.size() > fSize - pOffset) return false;
    return fDevice->ReadAt(fOffset + pOffset, pBuffer);
  }
  std::uint64_t Size() const override { return fSize; }

 private:
  std::shared_ptr<IBlockDevice> fDevice;
  std::uint64_t fOffset;
  std::uint64_t fSize;
};

}  // namespace qor::blockio
