#pragma once
// A fake device back end in place of the system's for one test, and a walk over an
// enumerator. Every case runs twice: against the in-memory back end itself and against the
// Windows Portable Devices back end over a fake of the system's service holding the same
// devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_portable_devices.hpp"
#include "sources/devices/fake_device_back_end.hpp"
#include "sources/devices/wpd_device_back_end.hpp"
#include "sources/devices/wpd_enumerator.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators::devices_test {

enum class TBackEndKind { bkFake, bkWpd };

inline std::string BackEndName(const ::testing::TestParamInfo<TBackEndKind>& pInfo) {
  return pInfo.param == TBackEndKind::bkFake ? "Fake" : "Wpd";
}

class DeviceTest : public ::testing::TestWithParam<TBackEndKind> {
 protected:
  void SetUp() override {
    if (GetParam() == TBackEndKind::bkFake) {
      SetDeviceBackEnd(fBackEnd);
      return;
    }
    auto service = fService;
    SetDeviceBackEnd(std::make_shared<TWpdDeviceBackEnd>(
        [service]() -> platform::Result<std::shared_ptr<platform::IPortableDevices>> {
          return std::shared_ptr<platform::IPortableDevices>(service);
        }));
  }
  void TearDown() override { SetDeviceBackEnd(nullptr); }

  // MyPhone: "Internal storage" with DCIM/Camera/IMG_1.jpg and notes.txt, a contacts
  // service, and a second storage "SD card" with music.mp3.
  TFakeDeviceBackEnd::TDevice& AddPhone() {
    auto& phone = fBackEnd->AddDevice("usb:1,5", "MyPhone", "Pixel 7");
    TFakeDeviceBackEnd::AddStorage(phone, "s10001", "Internal storage");
    TFakeDeviceBackEnd::AddFolder(phone, "s10001", "o1", "DCIM");
    TFakeDeviceBackEnd::AddFolder(phone, "o1", "o2", "Camera");
    auto& image = TFakeDeviceBackEnd::AddFile(phone, "o2", "o3", "IMG_1.jpg", "image");
    image.Values.DateModified = sysutils::TQorFileTime::FromUnix(1700000000);
    image.Values.DateCreated = sysutils::TQorFileTime::FromUnix(1600000000);
    TFakeDeviceBackEnd::AddFile(phone, "s10001", "o4", "notes.txt", "abc");
    TFakeDeviceBackEnd::TObject contacts;
    contacts.Values.ObjectID = "c1";
    contacts.Values.Name = "Contacts";
    contacts.Values.ContentType = TDeviceContentType::dctFunctionalObject;
    contacts.Values.Category = TDeviceFunctionalCategory::dfcOther;
    contacts.ParentID = kDeviceObjectID;
    phone.Objects.push_back(contacts);
    TFakeDeviceBackEnd::AddStorage(phone, "s20001", "SD card");
    TFakeDeviceBackEnd::AddFile(phone, "s20001", "o5", "music.mp3", "la la");
    return phone;
  }

  std::shared_ptr<IHierarchicalEnumerator> Create(std::string pPath) {
    return TWPDEnumerator::CreateForPath(pPath, THierarchicalEnumeratorOptions::Empty());
  }

  std::shared_ptr<TFakeDeviceBackEnd> fBackEnd = std::make_shared<TFakeDeviceBackEnd>();
  std::shared_ptr<TFakePortableDevices> fService = std::make_shared<TFakePortableDevices>(fBackEnd);
};

#define DEVICE_BACK_ENDS(suite) \
  INSTANTIATE_TEST_SUITE_P(     \
      BackEnds, suite, ::testing::Values(TBackEndKind::bkFake, TBackEndKind::bkWpd), BackEndName)

// Full paths of a depth-first walk, in the device's order, folders with a trailing "/".
inline std::vector<std::string> Walk(const std::shared_ptr<IHierarchicalEnumerator>& pEnumerator) {
  std::vector<std::string> rows;
  std::function<void(const std::shared_ptr<IHierarchicalEnumerator>&)> visit =
      [&](const std::shared_ptr<IHierarchicalEnumerator>& pLevel) {
        while (pLevel->Next()) {
          rows.push_back(pLevel->GetFullPath() + (pLevel->IsFolder() ? "/" : ""));
          if (pLevel->IsFolder()) visit(pLevel->GetChildHierarchicalEnumerator());
        }
      };
  visit(pEnumerator);
  return rows;
}

inline platform::ErrorCode ErrorOf(const std::function<void()>& pCall,
                                   std::string* pMessage = nullptr) {
  try {
    pCall();
  } catch (const EOSError& e) {
    if (pMessage) *pMessage = e.what();
    return e.error_code();
  }
  return platform::kErrorSuccess;
}

}  // namespace qor::enumerators::devices_test
