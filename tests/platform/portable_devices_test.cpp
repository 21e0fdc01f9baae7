#include "platform/portable_devices.hpp"

#include <gtest/gtest.h>

namespace qor::platform {
namespace {

TEST(PortableDevicesTest, ErrorCodesOfHResults) {
  struct {
    std::uint32_t hresult;
    ErrorCode code;
  } cases[] = {
      {0x00000000, kErrorSuccess},  // S_OK
      {0x00000001, kErrorSuccess},  // S_FALSE
      {0x800700AA, kErrorBusy},     // ERROR_BUSY of the Win32 facility
      {0x80070490, 1168},           // element not found
      {0x800710D2, kErrorEmpty},    // the library, drive, or media pool is empty
      {0x80040154, 0x80040154},     // class not registered: no Win32 code behind it
      {0x80004005, 0x80004005},     // E_FAIL
  };
  for (const auto& c : cases) EXPECT_EQ(error_from_hresult(c.hresult), c.code) << c.hresult;
  EXPECT_EQ(error_text(0x80040154), "Class not registered");
}

// Here the device library serves: the system has no service of its own.
TEST(PortableDevicesTest, NoSystemServiceHere) {
  EXPECT_FALSE(system_has_portable_devices());
  EXPECT_EQ(open_portable_devices().error(), kErrorNotSupported);
}

}  // namespace
}  // namespace qor::platform
