#pragma once
// A VHDX image (fixed or dynamic) as a block device, read through libvhdi. A
// differencing image would need its parent and is refused.
#include <memory>
#include <mutex>
#include <string>

#include "blockio/block_device.hpp"

namespace qor::enumerators {

class TVhdiImage : public blockio::IBlockDevice {
 public:
  // Opens the image read-only; raises EOSError when it is no readable VHD/VHDX image.
  explicit TVhdiImage(const std::string& pPath);
  ~TVhdiImage() override;
  TVhdiImage(const TVhdiImage&) = delete;
  TVhdiImage& operator=(const TVhdiImage&) = delete;

  bool ReadAt(std::uint64_t pOffset, std::span<std::uint8_t> pBuffer) override;
  std::uint64_t Size() const override { return fSize; }

 private:
  struct THandle;
  std::unique_ptr<THandle> fHandle;
  std::mutex fLock;  // the library handle is not shared between threads
  std::uint64_t fSize = 0;
};

}  // namespace qor::enumerators
