#pragma once
// One attached portable device: its identifier and name, the connection opened on first use,
// and the lookups of the attached devices and of the device a path names.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sources/devices/device_back_end.hpp"

namespace qor::enumerators {

class IReadStream;

class IQorWPDevice {
 public:
  virtual ~IQorWPDevice() = default;
  virtual std::string GetIdentifier() const = 0;
  virtual std::string GetName() const = 0;
  // Stores the value trimmed.
  virtual void SetName(const std::string& pValue) = 0;
  // The identifiers of the children of an object (kDeviceObjectID: the storages). Connects
  // on first use. Raises EOSError 1167 when the device cannot be opened and 3 with the
  // parent identifier when the device does not list it.
  virtual std::vector<std::string> GetEnumerator(const std::string& pParentID) = 0;
  // The properties of an object; raises EOSError with the object identifier.
  virtual TDeviceObjectValues GetValues(const std::string& pObjectID) = 0;
  // A read stream on the object's content that retries while the device is busy.
  virtual std::shared_ptr<IReadStream> GetStream(const std::string& pObjectID,
                                                 std::uint64_t pSize) = 0;
  // The open connection, or null when the device cannot be opened.
  virtual std::shared_ptr<IDeviceConnection> GetDeviceContent() = 0;
};
using IQorWPDevicePtr = std::shared_ptr<IQorWPDevice>;

class TQorWPDevice : public IQorWPDevice, public std::enable_shared_from_this<TQorWPDevice> {
 public:
  // Not connected until the first question about its content.
  TQorWPDevice(std::string pIdentifier, const std::string& pName);

  // One device per attached device, named by its friendly name, else its description, else
  // "". Raises platform::EDynamicLibraryError when the device library cannot be loaded.
  static std::vector<IQorWPDevicePtr> GetAvailableDevices();
  // The attached device that a device path names ("MyPhone/Internal storage",
  // "This PC/MyPhone"), or null. Absolute file-system paths, drive paths and UNC paths are
  // never device paths and are rejected without asking for the devices.
  static IQorWPDevicePtr CheckPathForDevice(const std::string& pPath);
  // The components of a device path: "/" and "\" both separate, empty components dropped.
  static std::vector<std::string> SplitDevicePath(const std::string& pPath);

  std::string GetIdentifier() const override { return fIdentifier; }
  std::string GetName() const override { return fName; }
  void SetName(const std::string& pValue) override;
  std::vector<std::string> GetEnumerator(const std::string& pParentID) override;
  TDeviceObjectValues GetValues(const std::string& pObjectID) override;
  std::shared_ptr<IReadStream> GetStream(const std::string& pObjectID,
                                         std::uint64_t pSize) override;
  std::shared_ptr<IDeviceConnection> GetDeviceContent() override;

  // Retries a call that reports error 170 (busy): at most pRetries more times, sleeping
  // k × 10 ms before retry k (k = 0, 1, ...). Returns the last result.
  template <class TResult>
  static TResult RetryWhileBusy(const std::function<TResult()>& pCall, std::uint32_t pRetries) {
    TResult result = pCall();
    for (std::uint32_t k = 0; !result && result.error() == platform::kErrorBusy && k < pRetries;
         ++k) {
      SleepBeforeRetry(k);
      result = pCall();
    }
    return result;
  }
  // Retries for enumeration and for opening and reading streams.
  static constexpr std::uint32_t kRetryCount = 100;

 private:
  static void SleepBeforeRetry(std::uint32_t pRetry);
  bool Connect();

  std::string fIdentifier;
  std::string fName;
  bool fConnected = false;
  std::shared_ptr<IDeviceConnection> fContent;
};

}  // namespace qor::enumerators
