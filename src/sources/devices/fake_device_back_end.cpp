/*
 * Serves devices kept in memory through the same connection and stream interfaces as the real back
 * ends. AddDevice and the static Add helpers build each device's object list. Connect copies the
 * matching device into a TFakeConnection, which answers listings, property reads and stream opens
 * by searching that copy. Every connection and stream shares the back end's busy counter through
 * TakeBusy, so SetBusyCalls(n) makes the next n calls of any kind fail with kErrorBusy, whichever
 * object makes them.
 */
#include "sources/devices/fake_device_back_end.hpp"

#include <algorithm>
#include <cstring>

namespace qor::enumerators {
namespace {

using platform::Result;

// Serves one object's content from its own copy of the text, advancing fOffset with each read.
class TFakeStream : public IDeviceContentStream {
 public:
  TFakeStream(std::string pContent, TFakeDeviceBackEnd& pBackEnd)
      : fContent(std::move(pContent)), fBackEnd(pBackEnd) {}
  Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) override {
    // A busy call uses up one unit of the shared counter and moves no bytes, so the offset stays
    // where it was for the retry.
    if (fBackEnd.TakeBusy()) return Result<std::size_t>::failure(platform::kErrorBusy);
    // Copies what remains, up to the buffer size: 5 bytes of content read with a 3-byte buffer
    // give 3, then 2, then 0 at the end.
    const std::size_t count = std::min(pBuffer.size(), fContent.size() - fOffset);
    std::memcpy(pBuffer.data(), fContent.data() + fOffset, count);
    fOffset += count;
    return count;
  }

 private:
  std::string fContent;
  std::size_t fOffset = 0;
  TFakeDeviceBackEnd& fBackEnd;
};

class TFakeConnection : public IDeviceConnection {
 public:
  // Holds its own copy of the device, so objects added after Connect are not seen by this
  // connection.
  TFakeConnection(const TFakeDeviceBackEnd::TDevice& pDevice, TFakeDeviceBackEnd& pBackEnd)
      : fDevice(pDevice), fBackEnd(pBackEnd) {}

  Result<std::vector<std::string>> EnumObjects(const std::string& pParentID) override {
    if (fBackEnd.TakeBusy()) return Result<std::vector<std::string>>::failure(platform::kErrorBusy);
    // The device object itself is never among Objects, so its identifier is accepted without a
    // lookup; any other unknown parent gives not found.
    if (pParentID != kDeviceObjectID && !Find(pParentID))
      return Result<std::vector<std::string>>::failure(platform::kErrorFileNotFound);
    std::vector<std::string> ids;
    for (const auto& object : fDevice.Objects)
      if (object.ParentID == pParentID) ids.push_back(object.Values.ObjectID);
    return ids;
  }

  Result<TDeviceObjectValues> GetValues(const std::string& pObjectID) override {
    if (fBackEnd.TakeBusy()) return Result<TDeviceObjectValues>::failure(platform::kErrorBusy);
    const auto* object = Find(pObjectID);
    if (!object) return Result<TDeviceObjectValues>::failure(platform::kErrorFileNotFound);
    return object->Values;
  }

  Result<std::shared_ptr<IDeviceContentStream>> OpenStream(const std::string& pObjectID) override {
    using TStreamResult = Result<std::shared_ptr<IDeviceContentStream>>;
    if (fBackEnd.TakeBusy()) return TStreamResult::failure(platform::kErrorBusy);
    const auto* object = Find(pObjectID);
    if (!object) return TStreamResult::failure(platform::kErrorFileNotFound);
    // Goes through the back end so that reads on the returned stream also use up busy calls.
    return std::shared_ptr<IDeviceContentStream>(
        fBackEnd.ContentStream(object->Content));
  }

 private:
  // A linear search; when identifiers repeat, the object added first wins.
  const TFakeDeviceBackEnd::TObject* Find(const std::string& pID) const {
    for (const auto& object : fDevice.Objects)
      if (object.Values.ObjectID == pID) return &object;
    return nullptr;
  }

  TFakeDeviceBackEnd::TDevice fDevice;
  TFakeDeviceBackEnd& fBackEnd;
};

}  // namespace

TFakeDeviceBackEnd::TDevice& TFakeDeviceBackEnd::AddDevice(
    const std::string& pIdentifier, std::optional<std::string> pFriendlyName,
    std::optional<std::string> pDescription) {
  fDevices.push_back({TDeviceInfo{pIdentifier, std::move(pFriendlyName), std::move(pDescription)},
                      true,
                      {}});
  // Devices live in a deque, so the returned reference stays valid as more devices are added.
  return fDevices.back();
}

void TFakeDeviceBackEnd::AddStorage(TDevice& pDevice, const std::string& pID,
                                    const std::string& pName) {
  TObject storage;
  storage.Values.ObjectID = pID;
  storage.Values.Name = pName;
  storage.Values.ContentType = TDeviceContentType::dctFunctionalObject;
  storage.Values.Category = TDeviceFunctionalCategory::dfcStorage;
  storage.ParentID = kDeviceObjectID;
  pDevice.Objects.push_back(storage);
}

TFakeDeviceBackEnd::TObject& TFakeDeviceBackEnd::AddFolder(TDevice& pDevice,
                                                           const std::string& pParentID,
                                                           const std::string& pID,
                                                           const std::string& pName) {
  TObject folder;
  folder.Values.ObjectID = pID;
  // Folders and files carry their name in OriginalFileName, while storages carry theirs in Name.
  folder.Values.OriginalFileName = pName;
  folder.Values.ContentType = TDeviceContentType::dctFolder;
  folder.ParentID = pParentID;
  pDevice.Objects.push_back(folder);
  // The reference points into the device's vector and stays valid only until the next object is
  // added to that device.
  return pDevice.Objects.back();
}

TFakeDeviceBackEnd::TObject& TFakeDeviceBackEnd::AddFile(TDevice& pDevice,
                                                         const std::string& pParentID,
                                                         const std::string& pID,
                                                         const std::string& pName,
                                                         const std::string& pContent) {
  TObject file;
  file.Values.ObjectID = pID;
  file.Values.OriginalFileName = pName;
  // Size is the byte count of the content, so "abc" gives 3.
  file.Values.Size = pContent.size();
  file.ParentID = pParentID;
  file.Content = pContent;
  pDevice.Objects.push_back(file);
  return pDevice.Objects.back();
}

std::shared_ptr<IDeviceContentStream> TFakeDeviceBackEnd::ContentStream(std::string pContent) {
  return std::make_shared<TFakeStream>(std::move(pContent), *this);
}

// Example: after SetBusyCalls(2), the first two calls return true and BusyReported becomes 2; the
// third returns false and that call goes ahead.
bool TFakeDeviceBackEnd::TakeBusy() {
  if (fBusyCalls == 0) return false;
  --fBusyCalls;
  ++fBusyReported;
  return true;
}

std::vector<TDeviceInfo> TFakeDeviceBackEnd::GetDevices() {
  // Counts every call, also when no devices exist.
  ++fDeviceQueries;
  std::vector<TDeviceInfo> devices;
  for (const auto& device : fDevices) devices.push_back(device.Info);
  return devices;
}

Result<std::shared_ptr<IDeviceConnection>> TFakeDeviceBackEnd::Connect(
    const std::string& pIdentifier) {
  // A device whose identifier matches but whose CanConnect is false is skipped as if absent, which
  // ends in kErrorDeviceNotConnected.
  for (const auto& device : fDevices)
    if (device.Info.Identifier == pIdentifier && device.CanConnect)
      return std::shared_ptr<IDeviceConnection>(std::make_shared<TFakeConnection>(device, *this));
  return Result<std::shared_ptr<IDeviceConnection>>::failure(platform::kErrorDeviceNotConnected);
}

}  // namespace qor::enumerators
