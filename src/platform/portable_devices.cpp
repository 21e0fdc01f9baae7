#include "platform/portable_devices.hpp"

namespace qor::platform {

ErrorCode error_from_hresult(std::uint32_t pHResult) {
  if ((pHResult & 0x80000000u) == 0) return kErrorSuccess;
  // FACILITY_WIN32 (7) carries a Win32 code in its low 16 bits.
  if ((pHResult & 0xFFFF0000u) == 0x80070000u) return pHResult & 0xFFFFu;
  return pHResult;
}

}  // namespace qor::platform
