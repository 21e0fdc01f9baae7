/*
 * Adapts a device object's content to a read stream. The device stream is opened on the first
 * Read. Opening and every read are retried while the device reports busy. The first failing code
 * is kept in fLastError and returned by every later read.
 */
#include "sources/devices/wpd_stream_adapter.hpp"

#include "sources/devices/qor_wp_device.hpp"

namespace qor::enumerators {

using platform::Result;

TWPDStreamAdapter::TWPDStreamAdapter(std::string pObjectID, std::shared_ptr<IQorWPDevice> pDevice,
                                     std::uint64_t pSize, std::uint32_t pRetryCount)
    : fObjectID(std::move(pObjectID)),
      fDevice(std::move(pDevice)),
      fSize(pSize),
      fRetryCount(pRetryCount) {}

platform::ErrorCode TWPDStreamAdapter::Open() {
  if (!fDevice) return platform::kErrorNotReady;
  auto content = fDevice->GetDeviceContent();
  if (!content) return platform::kErrorEmpty;
  // fRetryCount + 1 attempts: the first try plus the retries, e.g. 3 retries give 4 attempts.
  auto stream = TQorWPDevice::RetryWhileBusy<Result<std::shared_ptr<IDeviceContentStream>>>(
      [&] { return content->OpenStream(fObjectID); }, fRetryCount + 1);
  if (!stream) return stream.error();
  fStream = std::move(stream.value());
  // An open that succeeds but gives no stream still reads as kErrorEmpty.
  return fStream ? platform::kErrorSuccess : platform::kErrorEmpty;
}

Result<std::size_t> TWPDStreamAdapter::Read(std::span<std::uint8_t> pBuffer) {
  // A stored failure ends the stream for good; the device is not asked again.
  if (fLastError != platform::kErrorSuccess) return Result<std::size_t>::failure(fLastError);
  if (!fStream) {
    fLastError = Open();
    if (fLastError != platform::kErrorSuccess) return Result<std::size_t>::failure(fLastError);
  }
  // The local copy holds the stream for the duration of the retries.
  auto stream = fStream;
  auto result = TQorWPDevice::RetryWhileBusy<Result<std::size_t>>(
      [&] { return stream->Read(pBuffer); }, fRetryCount + 1);
  if (!result) fLastError = result.error();
  return result;
}

}  // namespace qor::enumerators
