/*
 * Holds the process-wide device back end in a mutex-guarded slot. GetDeviceBackEnd creates it
 * lazily on first use, and SetDeviceBackEnd replaces it.
 */
#include "sources/devices/device_back_end.hpp"

#include <mutex>

#include "platform/portable_devices.hpp"
#include "sources/devices/mtp_device_back_end.hpp"
#include "sources/devices/wpd_device_back_end.hpp"

namespace qor::enumerators {
namespace {

struct TBackEndSlot {
  std::mutex fLock;
  std::shared_ptr<IDeviceBackEnd> fBackEnd;
};

TBackEndSlot& slot() {
  static TBackEndSlot instance;
  return instance;
}

}  // namespace

std::shared_ptr<IDeviceBackEnd> GetDeviceBackEnd() {
  auto& s = slot();
  std::lock_guard guard(s.fLock);
  // The system's own service where it has one (Windows), else libmtp.
  if (!s.fBackEnd) {
    // Chosen only while the slot is empty; after SetDeviceBackEnd(nullptr), the next call chooses
    // again.
    if (platform::system_has_portable_devices())
      s.fBackEnd = std::make_shared<TWpdDeviceBackEnd>();
    else
      s.fBackEnd = std::make_shared<TMtpDeviceBackEnd>();
  }
  // Returned as a shared copy, so callers keep the old back end alive after it is replaced.
  return s.fBackEnd;
}

void SetDeviceBackEnd(std::shared_ptr<IDeviceBackEnd> pBackEnd) {
  auto& s = slot();
  std::lock_guard guard(s.fLock);
  s.fBackEnd = std::move(pBackEnd);
}

}  // namespace qor::enumerators
