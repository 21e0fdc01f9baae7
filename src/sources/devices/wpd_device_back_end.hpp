#pragma once
// The device back end on the system's own portable-device service (Windows Portable
// Devices): the devices Windows lists, their objects and properties as the service reports
// them, content read from the objects' default resource. Reached through the platform's
// facade (platform/portable_devices.hpp), so it runs on any system against a fake of it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/portable_devices.hpp"
#include "sources/devices/device_back_end.hpp"

namespace qor::enumerators {

class TWpdDeviceBackEnd : public IDeviceBackEnd {
 public:
  using TOpener = std::function<platform::Result<std::shared_ptr<platform::IPortableDevices>>()>;

  // pOpen opens the service (the system's by default); it is asked again after a failure.
  explicit TWpdDeviceBackEnd(TOpener pOpen = &platform::open_portable_devices);

  // The devices the service lists, after asking it to look again; empty when that fails.
  // Raises platform::EDynamicLibraryError when the service itself is not there (Wine).
  std::vector<TDeviceInfo> GetDevices() override;
  platform::Result<std::shared_ptr<IDeviceConnection>> Connect(
      const std::string& pIdentifier) override;

  // Identifiers fetched per call of the object enumeration.
  static constexpr std::uint32_t kBatchSize = 10;
  // Empty batches (the device still collecting) asked again before the listing gives up
  // with "busy" (which the device layer retries further).
  static constexpr std::uint32_t kEmptyBatchLimit = 1000;

  // The program's values of an object's reported properties (dates from local OLE dates to
  // UTC file times, content types and categories from their GUIDs).
  static TDeviceObjectValues ValuesOf(const std::string& pObjectID,
                                      const platform::TPortableDeviceObject& pObject);

 private:
  platform::Result<std::shared_ptr<platform::IPortableDevices>> Service();

  TOpener fOpen;
  std::shared_ptr<platform::IPortableDevices> fService;
};

}  // namespace qor::enumerators
