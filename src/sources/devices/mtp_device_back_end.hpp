#pragma once
// The device back end on libmtp (loaded on first use): USB devices speaking MTP. Storages
// are the device object's children ("s" + storage id), files and folders below them
// ("o" + object handle, in hexadecimal).
#include <memory>
#include <string>
#include <vector>

#include "sources/devices/device_back_end.hpp"

namespace qor::enumerators {

class TMtpDeviceBackEnd : public IDeviceBackEnd {
 public:
  // Finding no device returns at once; only attached MTP devices are opened (to read their
  // names).
  std::vector<TDeviceInfo> GetDevices() override;
  platform::Result<std::shared_ptr<IDeviceConnection>> Connect(
      const std::string& pIdentifier) override;
};

}  // namespace qor::enumerators
