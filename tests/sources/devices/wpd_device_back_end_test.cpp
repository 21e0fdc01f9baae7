// What only the Windows Portable Devices back end does: the service missing (Wine), device
// lists that fail, identifiers in batches, and the reported values turned into the program's
// (the shared cases of both back ends are in the other tests of this folder).
#include "sources/devices/wpd_device_back_end.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "device_fixture.hpp"
#include "platform/dynamic_library.hpp"
#include "platform/time_zone.hpp"

namespace qor::enumerators::devices_test {
namespace {

using platform::Result;
using platform::TPortableDeviceObject;

constexpr platform::ErrorCode kClassNotRegistered = 0x80040154;

std::shared_ptr<TWpdDeviceBackEnd> over(std::shared_ptr<TFakePortableDevices> pService) {
  return std::make_shared<TWpdDeviceBackEnd>(
      [pService]() -> Result<std::shared_ptr<platform::IPortableDevices>> {
        return std::shared_ptr<platform::IPortableDevices>(pService);
      });
}

TEST(WpdDeviceBackEndTest, MissingServiceIsAClearErrorAndNoDevicePath) {
  std::uint32_t opened = 0;
  auto back_end = std::make_shared<TWpdDeviceBackEnd>(
      [&]() -> Result<std::shared_ptr<platform::IPortableDevices>> {
        ++opened;
        return Result<std::shared_ptr<platform::IPortableDevices>>::failure(kClassNotRegistered);
      });
  try {
    back_end->GetDevices();
    ADD_FAILURE() << "no error";
  } catch (const platform::EDynamicLibraryError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("Windows Portable Devices is needed for portable devices but cannot "
                           "be used (Class not registered)"),
              std::string::npos)
        << message;
  }
  EXPECT_EQ(back_end->Connect("usb:1,5").error(), kClassNotRegistered);
  // Through the device layer: a device path is no device's, the list names the reason.
  SetDeviceBackEnd(back_end);
  std::string path = "MyPhone/Internal storage";
  EXPECT_EQ(TWPDEnumerator::CreateForPath(path, THierarchicalEnumeratorOptions::Empty()), nullptr);
  EXPECT_THROW(TQorWPDevice::GetAvailableDevices(), platform::EDynamicLibraryError);
  SetDeviceBackEnd(nullptr);
  // Asked again each time: the service may be installed meanwhile.
  EXPECT_EQ(opened, 4u);
}

TEST(WpdDeviceBackEndTest, FailedRefreshOrListIsAnErrorNotAnEmptyList) {
  auto trees = std::make_shared<TFakeDeviceBackEnd>();
  trees->AddDevice("usb:1,5", "MyPhone");
  auto service = std::make_shared<TFakePortableDevices>(trees);
  auto back_end = over(service);
  EXPECT_EQ(back_end->GetDevices().size(), 1u);
  struct {
    bool refresh_fails, list_fails;
    std::uint32_t error;
  } cases[] = {{true, false, 0x8007001F}, {false, true, 5}};
  for (const auto& c : cases) {
    service->fRefreshFails = c.refresh_fails;
    service->fListFails = c.list_fails;
    try {
      back_end->GetDevices();
      ADD_FAILURE() << "no error";
    } catch (const EDeviceListError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message, "The list of portable devices cannot be read (" +
                             platform::error_text(c.error) + ")");
    }
  }
  // Through the device layer: the list names the reason; a device path is no device's.
  SetDeviceBackEnd(back_end);
  EXPECT_THROW(TQorWPDevice::GetAvailableDevices(), EDeviceListError);
  std::string path = "MyPhone/Internal storage";
  EXPECT_EQ(TWPDEnumerator::CreateForPath(path, THierarchicalEnumeratorOptions::Empty()), nullptr);
  SetDeviceBackEnd(nullptr);
}

TEST(WpdDeviceBackEndTest, IdentifiersComeInBatchesAndStallsAreWaitedFor) {
  auto trees = std::make_shared<TFakeDeviceBackEnd>();
  auto& phone = trees->AddDevice("usb:1,5", "MyPhone");
  TFakeDeviceBackEnd::AddStorage(phone, "s1", "Internal storage");
  std::vector<std::string> expected;
  // 20: two full batches, then an empty short one ends it; 23: a short third one.
  for (int count : {20, 23}) {
    const std::string folder = "f" + std::to_string(count);
    TFakeDeviceBackEnd::AddFolder(phone, "s1", folder, folder);
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
      ids.push_back(folder + "-" + std::to_string(i));
      TFakeDeviceBackEnd::AddFile(phone, folder, ids.back(), ids.back() + ".txt", "x");
    }
    auto service = std::make_shared<TFakePortableDevices>(trees);
    service->fStalledBatches = 3;
    auto connection = over(service)->Connect("usb:1,5");
    ASSERT_TRUE(connection);
    auto listed = connection.value()->EnumObjects(folder);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed.value(), ids);
    EXPECT_EQ(service->fLargestBatch, TWpdDeviceBackEnd::kBatchSize);
  }
  // A device that never stops stalling ends as busy, which the device layer retries.
  auto service = std::make_shared<TFakePortableDevices>(trees);
  service->fStalledBatches = TWpdDeviceBackEnd::kEmptyBatchLimit + 1;
  auto connection = over(service)->Connect("usb:1,5");
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection.value()->EnumObjects("s1").error(), platform::kErrorBusy);
  // An object the service does not know: its "element not found" (1168).
  EXPECT_EQ(connection.value()->EnumObjects("nothing").error(), 1168u);
}

TEST(WpdDeviceBackEndTest, ReportedValuesBecomeTheProgramsValues) {
  struct {
    std::optional<std::string> content_type;
    std::optional<std::string> category;
    TDeviceContentType type;
    TDeviceFunctionalCategory expected_category;
  } cases[] = {
      {"{27E2E392-A111-48E0-AB0C-E17705A05F85}", std::nullopt, TDeviceContentType::dctFolder,
       TDeviceFunctionalCategory::dfcNone},
      {"{27e2e392-a111-48e0-ab0c-e17705a05f85}", std::nullopt, TDeviceContentType::dctFolder,
       TDeviceFunctionalCategory::dfcNone},
      {kFunctionalObjectGuid, kStorageCategoryGuid, TDeviceContentType::dctFunctionalObject,
       TDeviceFunctionalCategory::dfcStorage},
      {kFunctionalObjectGuid, "{08ea466b-e3a4-4336-a1f3-a44d2b5c438c}",
       TDeviceContentType::dctFunctionalObject, TDeviceFunctionalCategory::dfcDevice},
      {kFunctionalObjectGuid, kContactsCategoryGuid, TDeviceContentType::dctFunctionalObject,
       TDeviceFunctionalCategory::dfcOther},
      {kGenericFileGuid, std::nullopt, TDeviceContentType::dctOther,
       TDeviceFunctionalCategory::dfcNone},
      {std::nullopt, std::nullopt, TDeviceContentType::dctOther,
       TDeviceFunctionalCategory::dfcNone},
      {"not a guid", "", TDeviceContentType::dctOther, TDeviceFunctionalCategory::dfcOther},
  };
  for (const auto& c : cases) {
    TPortableDeviceObject object;
    object.ContentType = c.content_type;
    object.FunctionalCategory = c.category;
    const auto values = TWpdDeviceBackEnd::ValuesOf("o1", object);
    EXPECT_EQ(values.ContentType, c.type) << c.content_type.value_or("-");
    EXPECT_EQ(values.Category, c.expected_category) << c.category.value_or("-");
  }

  // Identifier and names: an empty one counts as missing.
  TPortableDeviceObject object;
  object.Name = "";
  object.OriginalFileName = "IMG_1.jpg";
  object.ObjectID = "";
  auto values = TWpdDeviceBackEnd::ValuesOf("o1", object);
  EXPECT_EQ(values.ObjectID, "o1");
  EXPECT_EQ(values.Name, std::nullopt);
  EXPECT_EQ(values.OriginalFileName, "IMG_1.jpg");
  object.ObjectID = "o2";
  EXPECT_EQ(TWpdDeviceBackEnd::ValuesOf("o1", object).ObjectID, "o2");
}

TEST(WpdDeviceBackEndTest, LocalOleDatesBecomeUtcFileTimes) {
  struct {
    const char* zone;
    std::optional<double> date;
    sysutils::TQorFileTime expected;
  } cases[] = {
      {"UTC0", std::nullopt, {}},
      // The null date of the format is no date.
      {"UTC0", 0.0, {}},
      {"UTC0", 25569.0, sysutils::TQorFileTime::FromUnix(0)},
      // 2023-11-14 22:13:20.250 UTC.
      {"UTC0", 45244.925928819444, sysutils::TQorFileTime::FromUnix(1700000000, 250000000)},
      // The same wall-clock time one hour east of UTC is an hour earlier.
      {"CET-1", 45244.925928819444, sysutils::TQorFileTime::FromUnix(1700000000 - 3600, 250000000)},
      // Before 1601 there is no file time.
      {"UTC0", -200000.0, {}},
  };
  const char* saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    platform::reload_time_zone_rules();
    TPortableDeviceObject object;
    object.DateModified = c.date;
    object.DateCreated = c.date;
    const auto values = TWpdDeviceBackEnd::ValuesOf("o1", object);
    EXPECT_EQ(values.DateModified.fValue, c.expected.fValue)
        << c.zone << " " << c.date.value_or(-1);
    EXPECT_EQ(values.DateCreated.fValue, c.expected.fValue);
  }
  if (saved)
    setenv("TZ", before.c_str(), 1);
  else
    unsetenv("TZ");
  platform::reload_time_zone_rules();
}

}  // namespace
}  // namespace qor::enumerators::devices_test
