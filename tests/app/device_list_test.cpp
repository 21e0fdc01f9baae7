/*
 * Checks that DeviceListText renders none, one or two devices into the exact CR LF text, with the
 * count line, the 1-based numbering and the ID of each device.
 */
#include "app/device_list.hpp"

#include <gtest/gtest.h>

namespace qor::app {
namespace {

using enumerators::IQorWPDevicePtr;
using enumerators::TQorWPDevice;

TEST(DeviceListTest, CountNamesAndIdentifiers) {
  auto phone = std::make_shared<TQorWPDevice>("usb:1,5", "MyPhone");
  // An empty name leaves only the "This PC/" prefix in its row.
  auto camera = std::make_shared<TQorWPDevice>("usb:2,7", "");
  struct {
    std::vector<IQorWPDevicePtr> devices;
    std::string text;
  } cases[] = {
      {{}, "No available device found.\r\n"},
      {{phone}, "Found 1 device:\r\n1: \"This PC/MyPhone\" (ID: usb:1,5)\r\n\r\n"},
      {{phone, camera},
       "Found 2 devices:\r\n1: \"This PC/MyPhone\" (ID: usb:1,5)\r\n"
       "2: \"This PC/\" (ID: usb:2,7)\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(DeviceListText(c.devices), c.text);
}

}  // namespace
}  // namespace qor::app
