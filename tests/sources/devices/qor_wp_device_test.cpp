/*
 * Checks TQorWPDevice: the device list and its names, which paths name a device, a device that
 * cannot be opened, and retrying while the device is busy. The fixture's tests run once per back
 * end, in-memory and WPD over the fake service; the RetryWhileBusy test calls the helper directly
 * with scripted answers.
 */
#include "sources/devices/qor_wp_device.hpp"

#include <gtest/gtest.h>

#include "device_fixture.hpp"

namespace qor::enumerators::devices_test {
namespace {

using DeviceListTest = DeviceTest;
DEVICE_BACK_ENDS(DeviceListTest);

struct TListed {
  std::string identifier;
  std::string name;
  bool operator==(const TListed&) const = default;
};

// One entry per listed device, in list order, with identifier and name as the device layer gives
// them.
std::vector<TListed> listed() {
  std::vector<TListed> result;
  for (const auto& device : TQorWPDevice::GetAvailableDevices())
    result.push_back({device->GetIdentifier(), device->GetName()});
  return result;
}

TEST_P(DeviceListTest, NoDevice) { EXPECT_TRUE(listed().empty()); }

// Identifiers and names are trimmed; the friendly name wins over the description, and a device
// with neither is listed with an empty name.
TEST_P(DeviceListTest, NamesFromFriendlyNameElseDescriptionElseEmpty) {
  fBackEnd->AddDevice(" usb:1,5 ", "  MyPhone ", "Pixel 7");
  EXPECT_EQ(listed(), (std::vector<TListed>{{"usb:1,5", "MyPhone"}}));
  fBackEnd->AddDevice("usb:1,6", std::nullopt, " Camera X ");
  fBackEnd->AddDevice("usb:2,1", std::nullopt, std::nullopt);
  EXPECT_EQ(listed(), (std::vector<TListed>{
                          {"usb:1,5", "MyPhone"}, {"usb:1,6", "Camera X"}, {"usb:2,1", ""}}));
}

// The first component names the device, ignoring case, optionally after "This PC" with either
// slash style. A lone "This PC", an unknown device, a drive path, a UNC path, a leading "/" and an
// empty path name none.
TEST_P(DeviceListTest, PathNamesDevice) {
  AddPhone();
  fBackEnd->AddDevice("usb:1,6", "Camera", std::nullopt);
  struct {
    std::string path;
    std::string device;  // "" for none
  } cases[] = {
      {"MyPhone", "usb:1,5"},
      {"myphone/Internal storage/DCIM", "usb:1,5"},
      {"This PC/MyPhone/Internal storage", "usb:1,5"},
      {"this pc\\MyPhone\\Internal storage\\", "usb:1,5"},
      {"Camera/", "usb:1,6"},
      {"This PC", ""},
      {"Other/Internal storage", ""},
      {"C:\\Data", ""},
      {"\\\\server\\share", ""},
      {"/MyPhone", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto device = TQorWPDevice::CheckPathForDevice(c.path);
    EXPECT_EQ(device ? device->GetIdentifier() : "", c.device) << c.path;
  }
}

// A count of zero shows that these paths are refused before the back end is asked for its devices.
TEST_P(DeviceListTest, RejectedPathsDoNotAskForDevices) {
  for (const char* path : {"/home/user", "C:\\Data", "\\\\server\\share", ""})
    EXPECT_EQ(TQorWPDevice::CheckPathForDevice(path), nullptr) << path;
  EXPECT_EQ(fBackEnd->DeviceQueries(), 0u);
}

// Finding the device by name does not open it, so it is found; only the enumeration fails, with a
// message containing "DEVICE", and the content is null.
TEST_P(DeviceListTest, DeviceThatCannotBeOpened) {
  AddPhone().CanConnect = false;
  auto device = TQorWPDevice::CheckPathForDevice("MyPhone");
  ASSERT_NE(device, nullptr);
  std::string message;
  EXPECT_EQ(ErrorOf([&] { device->GetEnumerator(kDeviceObjectID); }, &message),
            platform::kErrorDeviceNotConnected);
  EXPECT_NE(message.find("DEVICE"), std::string::npos) << message;
  EXPECT_EQ(device->GetDeviceContent(), nullptr);
}

// The first three busy-checked calls answer busy, and the enumeration is retried until the
// children of the device come back in device order.
TEST_P(DeviceListTest, BusyEnumerationIsRetried) {
  AddPhone();
  auto device = TQorWPDevice::CheckPathForDevice("MyPhone");
  fBackEnd->SetBusyCalls(3);
  EXPECT_EQ(device->GetEnumerator(kDeviceObjectID),
            (std::vector<std::string>{"s10001", "c1", "s20001"}));
  EXPECT_EQ(fBackEnd->BusyReported(), 3u);
  // An object the device does not know.
  EXPECT_EQ(ErrorOf([&] { device->GetEnumerator("o99"); }), platform::kErrorPathNotFound);
}

// Code 170 is retried and code 5 is not. Example, last case: with 2 retries there are 3 calls (the
// first plus two retries), all answering 170, so the last error is returned.
TEST(RetryWhileBusyTest, StopsAtFirstSuccessOrOtherErrorOrLimit) {
  using TResult = platform::Result<int>;
  struct {
    std::vector<platform::ErrorCode> answers;  // 0: success
    std::uint32_t retries;
    platform::ErrorCode result;
    std::size_t calls;
  } cases[] = {
      {{0}, 3, 0, 1},
      {{170, 170, 0}, 3, 0, 3},
      {{170, 5, 0}, 3, 5, 2},
      {{170, 170, 170, 170, 0}, 2, 170, 3},
  };
  for (const auto& c : cases) {
    std::size_t calls = 0;
    auto result = TQorWPDevice::RetryWhileBusy<TResult>(
        [&]() -> TResult {
          auto code = c.answers[calls++];
          return code == 0 ? TResult(1) : TResult::failure(code);
        },
        c.retries);
    EXPECT_EQ(result.error(), c.result);
    EXPECT_EQ(calls, c.calls);
  }
}

}  // namespace
}  // namespace qor::enumerators::devices_test
