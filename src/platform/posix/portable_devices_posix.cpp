// No portable-device service of the system here: the device library (libmtp) serves instead.
#include "platform/portable_devices.hpp"

namespace qor::platform {

bool system_has_portable_devices() { return false; }

Result<std::shared_ptr<IPortableDevices>> open_portable_devices() {
  return Result<std::shared_ptr<IPortableDevices>>::failure(kErrorNotSupported);
}

}  // namespace qor::platform
