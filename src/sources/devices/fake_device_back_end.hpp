#pragma once
// An in-memory device back end for the tests (no device can be attached to a build machine):
// devices with object trees, content, and calls that report "busy" a given number of times.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sources/devices/device_back_end.hpp"

namespace qor::enumerators {

class TFakeDeviceBackEnd : public IDeviceBackEnd {
 public:
  struct TObject {
    TDeviceObjectValues Values;
    std::string ParentID;
    std::string Content;
  };
  struct TDevice {
    TDeviceInfo Info;
    bool CanConnect = true;
    // Objects in the order the device lists them; ParentID kDeviceObjectID for storages.
    std::vector<TObject> Objects;
  };

  // Adds a device and returns it for filling.
  TDevice& AddDevice(const std::string& pIdentifier, std::optional<std::string> pFriendlyName,
                     std::optional<std::string> pDescription = std::nullopt);
  // Adds a storage below the device object, a folder or a file below pParentID.
  static void AddStorage(TDevice& pDevice, const std::string& pID, const std::string& pName);
  static TObject& AddFolder(TDevice& pDevice, const std::string& pParentID, const std::string& pID,
                            const std::string& pName);
  static TObject& AddFile(TDevice& pDevice, const std::string& pParentID, const std::string& pID,
                          const std::string& pName, const std::string& pContent);

  // The next pCount calls of every kind (enumerate, read properties, open and read
  // streams) report busy (170) before they answer.
  void SetBusyCalls(std::uint32_t pCount) { fBusyCalls = pCount; }
  // How many calls reported busy so far.
  std::uint32_t BusyReported() const { return fBusyReported; }
  // How many times GetDevices ran.
  std::uint32_t DeviceQueries() const { return fDeviceQueries; }

  std::vector<TDeviceInfo> GetDevices() override;
  platform::Result<std::shared_ptr<IDeviceConnection>> Connect(
      const std::string& pIdentifier) override;

  // True when this call is to report busy (counts it).
  bool TakeBusy();
  // A reader of an object's content, busy as the counter says (for fakes of other layers).
  std::shared_ptr<IDeviceContentStream> ContentStream(std::string pContent);
  // The devices as added (for fakes of other layers built on the same trees).
  std::deque<TDevice>& Devices() { return fDevices; }

 private:
  std::deque<TDevice> fDevices;
  std::uint32_t fBusyCalls = 0;
  std::uint32_t fBusyReported = 0;
  std::uint32_t fDeviceQueries = 0;
};

}  // namespace qor::enumerators
