/*
 * Presents the devices of a shared TFakeDeviceBackEnd through the platform portable-device
 * interfaces, so the WPD back end can be tested without the system service. TFakePortableDevices
 * answers the service-level calls (refresh, device list, names, open). Open hands out a TSession
 * bound to one device, whose EnumObjects returns a TList that gives out child identifiers in
 * batches, and whose OpenContent wraps the back end's own content stream in a TReader. Reported
 * turns the back end's values into what the service reports: type strings and local dates.
 * Sessions take the busy answers from the same back-end counter, and lists record the largest
 * batch asked for in the service, so tests can read both afterwards.
 */
#pragma once
// A fake of the system's portable-device service (platform/portable_devices.hpp) that
// reports the devices of a TFakeDeviceBackEnd as Windows Portable Devices would: GUIDs for
// content types and categories, local OLE dates, identifiers in batches. "Busy" comes from
// the same counter as the fake back end's, on the same kinds of calls.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/portable_devices.hpp"
#include "sources/devices/fake_device_back_end.hpp"
#include "sysutils/date_utils.hpp"

namespace qor::enumerators::devices_test {

// The type and category strings the fake reports. The folder one is in lower case while the others
// are upper case; the back end's test checks both spellings of the folder string, so matching must
// ignore case.
inline constexpr const char* kFolderGuid = "{27e2e392-a111-48e0-ab0c-e17705a05f85}";
inline constexpr const char* kFunctionalObjectGuid = "{99ED0160-17FF-4C44-9D98-1D7A6F941921}";
inline constexpr const char* kDeviceCategoryGuid = "{08EA466B-E3A4-4336-A1F3-A44D2B5C438C}";
inline constexpr const char* kStorageCategoryGuid = "{23F05BBC-15DE-4C2A-A55B-A9AF5CE412EF}";
// The contacts service's category: neither device nor storage.
inline constexpr const char* kContactsCategoryGuid = "{0DE8A7D1-3C06-4E35-A8B9-A8A66F2C4B8D}";
inline constexpr const char* kGenericFileGuid = "{0085E0A6-8D34-45D7-BC5C-447E59C73D48}";

class TFakePortableDevices : public platform::IPortableDevices {
 public:
  // The fixture builds this from its own fBackEnd, so devices added to that back end after
  // construction show up here too.
  explicit TFakePortableDevices(std::shared_ptr<TFakeDeviceBackEnd> pTrees)
      : fTrees(std::move(pTrees)) {}

  // Empty batches answered "more" before the first real one of every enumeration.
  std::uint32_t fStalledBatches = 0;
  // The next Refresh / DeviceIDs fails.
  bool fRefreshFails = false;
  // Both failure switches act on every call while set, not only on the next one; a test must clear
  // them to recover.
  bool fListFails = false;
  // Largest batch asked for.
  std::uint32_t fLargestBatch = 0;

  // Nothing is reloaded; the device list is read from the back end on each DeviceIDs call anyway.
  platform::Result<bool> Refresh() override {
    if (fRefreshFails) return platform::Result<bool>::failure(0x8007001F);
    return true;
  }
  // Identifiers come in the back end's device order and exactly as stored, untrimmed; the
  // device-list test expects " usb:1,5 " to appear trimmed, so trimming happens in the device
  // layer.
  platform::Result<std::vector<std::string>> DeviceIDs() override {
    if (fListFails) return platform::Result<std::vector<std::string>>::failure(5);
    std::vector<std::string> ids;
    for (const auto& device : fTrees->Devices()) ids.push_back(device.Info.Identifier);
    return ids;
  }
  // Failure code 2 for an unknown device or a device with no friendly name; the device layer then
  // falls back to Description, and to an empty name when that fails too.
  platform::Result<std::string> FriendlyName(const std::string& pDeviceID) override {
    const auto* device = Find(pDeviceID);
    if (!device || !device->Info.FriendlyName) return platform::Result<std::string>::failure(2);
    return *device->Info.FriendlyName;
  }
  platform::Result<std::string> Description(const std::string& pDeviceID) override {
    const auto* device = Find(pDeviceID);
    if (!device || !device->Info.Description) return platform::Result<std::string>::failure(2);
    return *device->Info.Description;
  }
  platform::Result<std::unique_ptr<platform::IPortableDeviceSession>> Open(
      const std::string& pDeviceID, const platform::TPortableDeviceClient& pClient) override;

  // Plain fields are copied as they are. An empty date stays unset, and any other date is
  // converted to a local OLE date, which TWpdDeviceBackEnd::ValuesOf turns back into a UTC file
  // time, so a date set in AddPhone survives the round trip.
  static platform::TPortableDeviceObject Reported(const TDeviceObjectValues& pValues) {
    platform::TPortableDeviceObject object;
    object.ObjectID = pValues.ObjectID;
    object.Name = pValues.Name;
    object.OriginalFileName = pValues.OriginalFileName;
    object.IsHidden = pValues.IsHidden;
    object.IsSystem = pValues.IsSystem;
    object.Size = pValues.Size;
    if (!pValues.DateCreated.IsEmpty())
      object.DateCreated = sysutils::FileTimeToLocalDateTime(pValues.DateCreated);
    if (!pValues.DateModified.IsEmpty())
      object.DateModified = sysutils::FileTimeToLocalDateTime(pValues.DateModified);
    // Each content kind maps to one string; the back end maps an unset or unknown type to
    // dctOther.
    switch (pValues.ContentType) {
      case TDeviceContentType::dctFolder:
        object.ContentType = kFolderGuid;
        break;
      case TDeviceContentType::dctFunctionalObject:
        object.ContentType = kFunctionalObjectGuid;
        break;
      case TDeviceContentType::dctOther:
        object.ContentType = kGenericFileGuid;
        break;
    }
    // dfcNone leaves the category unset; dfcOther reports the contacts category, which ValuesOf
    // maps back to dfcOther.
    switch (pValues.Category) {
      case TDeviceFunctionalCategory::dfcNone:
        break;
      case TDeviceFunctionalCategory::dfcDevice:
        object.FunctionalCategory = kDeviceCategoryGuid;
        break;
      case TDeviceFunctionalCategory::dfcStorage:
        object.FunctionalCategory = kStorageCategoryGuid;
        break;
      case TDeviceFunctionalCategory::dfcOther:
        object.FunctionalCategory = kContactsCategoryGuid;
        break;
    }
    return object;
  }

  // Gives sessions and lists access to the busy counter and to the content streams of the shared
  // back end.
  TFakeDeviceBackEnd& Trees() { return *fTrees; }

 private:
  // Linear search; the first device with that identifier wins, and the pointer points into the
  // back end's own storage.
  const TFakeDeviceBackEnd::TDevice* Find(const std::string& pDeviceID) const {
    for (const auto& device : fTrees->Devices())
      if (device.Info.Identifier == pDeviceID) return &device;
    return nullptr;
  }

  std::shared_ptr<TFakeDeviceBackEnd> fTrees;
};

namespace fake_wpd_detail {

// Hands out identifiers captured when EnumObjects ran, so objects added later do not appear in an
// open listing.
class TList : public platform::IPortableDeviceObjectList {
 public:
  TList(std::vector<std::string> pIDs, TFakePortableDevices& pService)
      : fIDs(std::move(pIDs)), fStalls(pService.fStalledBatches), fService(pService) {}
  // Example with pCount 10: 20 identifiers give 10 (More), 10 (More), then 0 (not More); 23 give
  // 10, 10, 3. A pCount of 0 returns empty batches that always say More.
  platform::Result<platform::TPortableDeviceBatch> Next(std::uint32_t pCount) override {
    fService.fLargestBatch = std::max(fService.fLargestBatch, pCount);
    platform::TPortableDeviceBatch batch;
    // Stalls come first, before any identifier is given out, and each one returns an empty batch
    // that still says More.
    if (fStalls > 0) {
      --fStalls;
      batch.More = true;
      return batch;
    }
    while (batch.ObjectIDs.size() < pCount && fNext < fIDs.size())
      batch.ObjectIDs.push_back(fIDs[fNext++]);
    // As the service answers: S_OK for a full batch, S_FALSE for a short one.
    batch.More = batch.ObjectIDs.size() == pCount;
    return batch;
  }

 private:
  std::vector<std::string> fIDs;
  std::size_t fNext = 0;
  // A per-list copy of fStalledBatches, so every enumeration stalls the same number of times.
  std::uint32_t fStalls;
  TFakePortableDevices& fService;
};

// The fake back end's own content reader behind the service's interface.
class TReader : public platform::IPortableDeviceContentReader {
 public:
  explicit TReader(std::shared_ptr<IDeviceContentStream> pStream) : fStream(std::move(pStream)) {}
  platform::Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) override {
    return fStream->Read(pBuffer);
  }

 private:
  std::shared_ptr<IDeviceContentStream> fStream;
};

// Holds references to the device entry and the service; both must stay in place while the session
// is used. Each of the three calls first takes one busy answer from the shared counter.
class TSession : public platform::IPortableDeviceSession {
 public:
  TSession(const TFakeDeviceBackEnd::TDevice& pDevice, TFakePortableDevices& pService)
      : fDevice(pDevice), fService(pService) {}

  // Busy is checked before the parent is looked up, so a busy answer is consumed even for an
  // unknown parent. kDeviceObjectID is accepted although it is not in Objects; children come in
  // Objects order (s10001, c1, s20001 for AddPhone).
  platform::Result<std::unique_ptr<platform::IPortableDeviceObjectList>> EnumObjects(
      const std::string& pParentID) override {
    using TResult = platform::Result<std::unique_ptr<platform::IPortableDeviceObjectList>>;
    // What the service gives for ERROR_BUSY and for an object it does not know.
    if (fService.Trees().TakeBusy())
      return TResult::failure(platform::error_from_hresult(0x800700AA));
    // EnumObjects reports busy and unknown objects in HRESULT form, while the other two calls give
    // kErrorBusy directly.
    if (pParentID != kDeviceObjectID && !Find(pParentID))
      return TResult::failure(platform::error_from_hresult(0x80070490));
    std::vector<std::string> ids;
    for (const auto& object : fDevice.Objects)
      if (object.ParentID == pParentID) ids.push_back(object.Values.ObjectID);
    return std::unique_ptr<platform::IPortableDeviceObjectList>(
        std::make_unique<TList>(std::move(ids), fService));
  }
  // An unknown identifier fails only after a busy answer has been taken.
  platform::Result<platform::TPortableDeviceObject> GetProperties(
      const std::string& pObjectID) override {
    using TResult = platform::Result<platform::TPortableDeviceObject>;
    if (fService.Trees().TakeBusy()) return TResult::failure(platform::kErrorBusy);
    const auto* object = Find(pObjectID);
    if (!object) return TResult::failure(platform::error_from_hresult(0x80070490));
    return TFakePortableDevices::Reported(object->Values);
  }
  // The reader shares the back end's stream for the object's content; reads pass straight through
  // without their own busy check.
  platform::Result<std::unique_ptr<platform::IPortableDeviceContentReader>> OpenContent(
      const std::string& pObjectID) override {
    using TResult = platform::Result<std::unique_ptr<platform::IPortableDeviceContentReader>>;
    if (fService.Trees().TakeBusy()) return TResult::failure(platform::kErrorBusy);
    const auto* object = Find(pObjectID);
    if (!object) return TResult::failure(platform::error_from_hresult(0x80070490));
    return std::unique_ptr<platform::IPortableDeviceContentReader>(
        std::make_unique<TReader>(fService.Trees().ContentStream(object->Content)));
  }

 private:
  const TFakeDeviceBackEnd::TObject* Find(const std::string& pID) const {
    for (const auto& object : fDevice.Objects)
      if (object.Values.ObjectID == pID) return &object;
    return nullptr;
  }

  const TFakeDeviceBackEnd::TDevice& fDevice;
  TFakePortableDevices& fService;
};

}  // namespace fake_wpd_detail

// Opening neither consumes a busy answer nor looks at the client. An unknown device and one with
// CanConnect false fail alike; the device layer turns this into kErrorDeviceNotConnected.
inline platform::Result<std::unique_ptr<platform::IPortableDeviceSession>>
TFakePortableDevices::Open(const std::string& pDeviceID, const platform::TPortableDeviceClient&) {
  using TResult = platform::Result<std::unique_ptr<platform::IPortableDeviceSession>>;
  const auto* device = Find(pDeviceID);
  // A device that went away: ERROR_NOT_READY.
  if (!device || !device->CanConnect)
    return TResult::failure(platform::error_from_hresult(0x80070015));
  return std::unique_ptr<platform::IPortableDeviceSession>(
      std::make_unique<fake_wpd_detail::TSession>(*device, *this));
}

}  // namespace qor::enumerators::devices_test
