#include "sources/devices/device_back_end.hpp"

#include <mutex>

#include "sources/devices/mtp_device_back_end.hpp"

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
  if (!s.fBackEnd) s.fBackEnd = std::make_shared<TMtpDeviceBackEnd>();
  return s.fBackEnd;
}

void SetDeviceBackEnd(std::shared_ptr<IDeviceBackEnd> pBackEnd) {
  auto& s = slot();
  std::lock_guard guard(s.fLock);
  s.fBackEnd = std::move(pBackEnd);
}

}  // namespace qor::enumerators
