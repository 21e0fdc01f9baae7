#pragma once
// The program's own view of portable devices (phones, cameras, players): the attached
// devices, a device's object tree, an object's properties and its content. A back end
// answers it: Windows Portable Devices on Windows, libmtp elsewhere, an in-memory one in the
// tests. Object identifiers are
// the back end's texts; "DEVICE" is the device object, whose children are its storages (and
// any service objects the device offers).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "sysutils/file_time.hpp"

namespace qor::enumerators {

// The object identifier of the device itself.
inline constexpr const char* kDeviceObjectID = "DEVICE";

// The name of the computer folder that device paths may begin with ("This PC/MyPhone/...").
inline constexpr const char* kComputerFolderName = "This PC";

enum class TDeviceContentType { dctOther, dctFolder, dctFunctionalObject };
enum class TDeviceFunctionalCategory { dfcNone, dfcDevice, dfcStorage, dfcOther };

// The properties read for each object; a missing property is empty.
struct TDeviceObjectValues {
  std::string ObjectID;
  std::optional<std::string> Name;
  std::optional<std::string> OriginalFileName;
  std::optional<bool> IsHidden;
  std::optional<bool> IsSystem;
  std::optional<std::uint64_t> Size;
  // UTC; 0 when the device does not say.
  sysutils::TQorFileTime DateCreated;
  sysutils::TQorFileTime DateModified;
  TDeviceContentType ContentType = TDeviceContentType::dctOther;
  TDeviceFunctionalCategory Category = TDeviceFunctionalCategory::dfcNone;
};

// An attached device as the back end lists it.
struct TDeviceInfo {
  std::string Identifier;
  std::optional<std::string> FriendlyName;
  std::optional<std::string> Description;
};

// A read stream on an object's content. Error 170 (busy) may be retried.
class IDeviceContentStream {
 public:
  virtual ~IDeviceContentStream() = default;
  // Fills the buffer as far as the content goes; 0 at the end.
  virtual platform::Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) = 0;
};

// An open device. Every call may fail with a Windows error code; 170 (busy) means the
// device asks to be asked again.
class IDeviceConnection {
 public:
  virtual ~IDeviceConnection() = default;
  // The identifiers of the children of an object, in the device's order.
  virtual platform::Result<std::vector<std::string>> EnumObjects(const std::string& pParentID) = 0;
  virtual platform::Result<TDeviceObjectValues> GetValues(const std::string& pObjectID) = 0;
  virtual platform::Result<std::shared_ptr<IDeviceContentStream>> OpenStream(
      const std::string& pObjectID) = 0;
};

// The back end is there but its list of devices cannot be read: no list is not "no device".
class EDeviceListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IDeviceBackEnd {
 public:
  virtual ~IDeviceBackEnd() = default;
  // The attached devices; empty when there is none. A back end whose library or system
  // service cannot be loaded raises platform::EDynamicLibraryError; one whose list cannot be
  // read, EDeviceListError.
  virtual std::vector<TDeviceInfo> GetDevices() = 0;
  // Opens a device listed by GetDevices.
  virtual platform::Result<std::shared_ptr<IDeviceConnection>> Connect(
      const std::string& pIdentifier) = 0;
};

// The back end in use: the system's (Windows Portable Devices) where there is one, else the
// libmtp one, unless a test put another in place.
std::shared_ptr<IDeviceBackEnd> GetDeviceBackEnd();
// Null puts the system's back end back.
void SetDeviceBackEnd(std::shared_ptr<IDeviceBackEnd> pBackEnd);

}  // namespace qor::enumerators
