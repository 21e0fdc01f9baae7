#pragma once
// A read stream on a device object's content: opened on the first read, each step retried
// while the device reports that it is busy.
#include <cstdint>
#include <memory>
#include <string>

#include "enumerators/read_stream.hpp"
#include "sources/devices/device_back_end.hpp"

namespace qor::enumerators {

class IQorWPDevice;

class TWPDStreamAdapter : public IReadStream {
 public:
  TWPDStreamAdapter(std::string pObjectID, std::shared_ptr<IQorWPDevice> pDevice,
                    std::uint64_t pSize, std::uint32_t pRetryCount);

  // A device that cannot be opened gives 1167, a device without content access 4306; once a
  // step failed, every later read gives the same code.
  platform::Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) override;
  std::uint64_t Size() const override { return fSize; }
  // Releases the device stream.
  void Dispose() { fStream.reset(); }

 private:
  platform::ErrorCode Open();

  std::string fObjectID;
  std::shared_ptr<IQorWPDevice> fDevice;
  std::shared_ptr<IDeviceContentStream> fStream;
  std::uint64_t fSize;
  platform::ErrorCode fLastError = platform::kErrorSuccess;
  std::uint32_t fRetryCount;
};

}  // namespace qor::enumerators
