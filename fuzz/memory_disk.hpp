#pragma once
// The fuzzer's input as a disk or image: reads outside it fail, as on a real device.
#include <cstdint>
#include <cstring>
#include <span>

#include "blockio/block_device.hpp"

namespace travanel_fuzz {

class TMemoryDisk : public qor::blockio::IBlockDevice {
 public:
  TMemoryDisk(const std::uint8_t* pData, std::size_t pSize) : fData(pData), fSize(pSize) {}
  bool ReadAt(std::uint64_t pOffset, std::span<std::uint8_t> pBuffer) override {
    if (pOffset > fSize || pBuffer.size() > fSize - pOffset) return false;
    if (!pBuffer.empty()) std::memcpy(pBuffer.data(), fData + pOffset, pBuffer.size());
    return true;
  }
  std::uint64_t Size() const override { return fSize; }

 private:
  const std::uint8_t* fData;
  std::size_t fSize;
};

}  // namespace travanel_fuzz
