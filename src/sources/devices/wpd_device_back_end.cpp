/*
 * Adapts the Windows Portable Devices service, reached through a platform wrapper that the
 * constructor's opener creates, to the device back-end interfaces. Service opens the wrapper once
 * and caches only a success. GetDevices refreshes the list and reads each device's name, and
 * Connect opens a session that TWpdConnection wraps. The connection gathers child identifiers in
 * batches, converts property sets through ValuesOf, and hands out content readers as
 * TWpdContentStream.
 */
#include "sources/devices/wpd_device_back_end.hpp"

#include <cctype>
#include <string_view>

#include "platform/dynamic_library.hpp"
#include "platform/system.hpp"
#include "sysutils/date_utils.hpp"

namespace qor::enumerators {
namespace {

using platform::Result;

// Type and category identifiers are stored in upper case with their braces, as same_guid requires.
constexpr const char* kFolderType = "{27E2E392-A111-48E0-AB0C-E17705A05F85}";
constexpr const char* kFunctionalObjectType = "{99ED0160-17FF-4C44-9D98-1D7A6F941921}";
constexpr const char* kDeviceCategory = "{08EA466B-E3A4-4336-A1F3-A44D2B5C438C}";
constexpr const char* kStorageCategory = "{23F05BBC-15DE-4C2A-A55B-A9AF5CE412EF}";

// Compares without regard to case by upper-casing only pText, so each constant must already be
// upper case; the lengths must match exactly, braces included.
bool same_guid(const std::string& pText, const char* pGuid) {
  const std::string_view guid = pGuid;
  if (pText.size() != guid.size()) return false;
  for (std::size_t i = 0; i < guid.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(pText[i])) != guid[i]) return false;
  return true;
}

std::optional<std::string> non_empty(const std::optional<std::string>& pText) {
  // An empty string becomes no value; an absent value stays absent.
  if (pText && pText->empty()) return std::nullopt;
  return pText;
}

sysutils::TQorFileTime file_time_of(const std::optional<double>& pLocalDate) {
  // No date gives a default file time; a date that is present is taken as local time.
  if (!pLocalDate) return {};
  return sysutils::LocalDateTimeToFileTime(*pLocalDate);
}

class TWpdContentStream : public IDeviceContentStream {
 public:
  explicit TWpdContentStream(std::unique_ptr<platform::IPortableDeviceContentReader> pReader)
      : fReader(std::move(pReader)) {}
  // Reads pass straight to the service's reader.
  Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) override {
    return fReader->Read(pBuffer);
  }

 private:
  std::unique_ptr<platform::IPortableDeviceContentReader> fReader;
};

class TWpdConnection : public IDeviceConnection {
 public:
  explicit TWpdConnection(std::unique_ptr<platform::IPortableDeviceSession> pSession)
      : fSession(std::move(pSession)) {}

  Result<std::vector<std::string>> EnumObjects(const std::string& pParentID) override {
    using TResult = Result<std::vector<std::string>>;
    auto list = fSession->EnumObjects(pParentID);
    if (!list) return TResult::failure(list.error());
    std::vector<std::string> ids;
    std::uint32_t empty_batches = 0;
    // Pulls batches of up to kBatchSize until the device reports that no more are left.
    for (;;) {
      auto batch = list.value()->Next(TWpdDeviceBackEnd::kBatchSize);
      if (!batch) return TResult::failure(batch.error());
      for (auto& id : batch->ObjectIDs) ids.push_back(std::move(id));
      if (!batch->More) break;
      // A batch that holds identifiers resets the count of empty batches.
      if (!batch->ObjectIDs.empty()) {
        empty_batches = 0;
        continue;
      }
      // The device answered "more" without any: it is still collecting them.
      if (++empty_batches > TWpdDeviceBackEnd::kEmptyBatchLimit)
        return TResult::failure(platform::kErrorBusy);
      // The first nine empty batches retry at once and later ones wait 1 ms. Going past
      // kEmptyBatchLimit returns busy, which makes the retry loop in TQorWPDevice restart the
      // whole listing.
      platform::sleep_ms(empty_batches < 10 ? 0 : 1);
    }
    return ids;
  }

  Result<TDeviceObjectValues> GetValues(const std::string& pObjectID) override {
    auto object = fSession->GetProperties(pObjectID);
    if (!object) return Result<TDeviceObjectValues>::failure(object.error());
    return TWpdDeviceBackEnd::ValuesOf(pObjectID, object.value());
  }

  Result<std::shared_ptr<IDeviceContentStream>> OpenStream(const std::string& pObjectID) override {
    using TResult = Result<std::shared_ptr<IDeviceContentStream>>;
    auto reader = fSession->OpenContent(pObjectID);
    if (!reader) return TResult::failure(reader.error());
    return std::shared_ptr<IDeviceContentStream>(
        std::make_shared<TWpdContentStream>(std::move(reader.value())));
  }

 private:
  std::unique_ptr<platform::IPortableDeviceSession> fSession;
};

}  // namespace

TWpdDeviceBackEnd::TWpdDeviceBackEnd(TOpener pOpen) : fOpen(std::move(pOpen)) {}

Result<std::shared_ptr<platform::IPortableDevices>> TWpdDeviceBackEnd::Service() {
  // The first successful open is kept for the life of the back end; a failed open is not stored,
  // so the next call tries again.
  if (fService) return fService;
  auto service = fOpen();
  if (service) fService = service.value();
  return service;
}

TDeviceObjectValues TWpdDeviceBackEnd::ValuesOf(const std::string& pObjectID,
                                                const platform::TPortableDeviceObject& pObject) {
  TDeviceObjectValues values;
  // The identifier the properties report wins unless it is absent or empty; in that case the
  // requested one is used.
  values.ObjectID = pObject.ObjectID && !pObject.ObjectID->empty() ? *pObject.ObjectID : pObjectID;
  // An empty name is no name: the next one in line names the object.
  values.Name = non_empty(pObject.Name);
  values.OriginalFileName = non_empty(pObject.OriginalFileName);
  values.IsHidden = pObject.IsHidden;
  values.IsSystem = pObject.IsSystem;
  values.Size = pObject.Size;
  values.DateCreated = file_time_of(pObject.DateCreated);
  values.DateModified = file_time_of(pObject.DateModified);
  // An unknown content type keeps the default value. An unknown category becomes dfcOther, while
  // an absent category keeps the default.
  if (pObject.ContentType) {
    if (same_guid(*pObject.ContentType, kFolderType))
      values.ContentType = TDeviceContentType::dctFolder;
    else if (same_guid(*pObject.ContentType, kFunctionalObjectType))
      values.ContentType = TDeviceContentType::dctFunctionalObject;
  }
  if (pObject.FunctionalCategory) {
    if (same_guid(*pObject.FunctionalCategory, kDeviceCategory))
      values.Category = TDeviceFunctionalCategory::dfcDevice;
    else if (same_guid(*pObject.FunctionalCategory, kStorageCategory))
      values.Category = TDeviceFunctionalCategory::dfcStorage;
    else
      values.Category = TDeviceFunctionalCategory::dfcOther;
  }
  return values;
}

std::vector<TDeviceInfo> TWpdDeviceBackEnd::GetDevices() {
  auto service = Service();
  if (!service)
    throw platform::EDynamicLibraryError(
        "The system service Windows Portable Devices is needed for portable devices but cannot "
        "be used (" +
        platform::error_text(service.error()) + ")");
  // Builds the exception for a failed refresh or listing, carrying the service's error text.
  auto list_error = [](std::uint32_t pError) {
    return EDeviceListError("The list of portable devices cannot be read (" +
                            platform::error_text(pError) + ")");
  };
  // The service's list is the one of its creation, so it is refreshed first.
  if (auto refreshed = service.value()->Refresh(); !refreshed) throw list_error(refreshed.error());
  auto ids = service.value()->DeviceIDs();
  if (!ids) throw list_error(ids.error());
  std::vector<TDeviceInfo> devices;
  for (const auto& id : ids.value()) {
    TDeviceInfo info;
    info.Identifier = id;
    // The friendly name comes first, and the description is asked for only when the friendly name
    // cannot be read; when both fail, the device is listed without a name and the list does not
    // fail.
    if (auto name = service.value()->FriendlyName(id)) {
      info.FriendlyName = name.value();
    } else if (auto description = service.value()->Description(id)) {
      info.Description = description.value();
    }
    devices.push_back(std::move(info));
  }
  return devices;
}

Result<std::shared_ptr<IDeviceConnection>> TWpdDeviceBackEnd::Connect(
    const std::string& pIdentifier) {
  using TResult = Result<std::shared_ptr<IDeviceConnection>>;
  auto service = Service();
  // A service that cannot be opened fails the connection with its own code, where GetDevices would
  // throw.
  if (!service) return TResult::failure(service.error());
  // Every session is opened with the same fixed client description.
  const platform::TPortableDeviceClient client{"MyClient", 1, 0, 0};
  auto session = service.value()->Open(pIdentifier, client);
  if (!session) return TResult::failure(session.error());
  return std::shared_ptr<IDeviceConnection>(
      std::make_shared<TWpdConnection>(std::move(session.value())));
}

}  // namespace qor::enumerators
