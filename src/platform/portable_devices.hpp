#pragma once
// The system's own access to portable devices (phones, cameras, players): the Windows
// Portable Devices API on Windows. POSIX systems have no such service and answer "not
// supported"; there the device library (libmtp) serves. Texts are UTF-8; failures carry
// Windows error codes (an HRESULT of the Win32 facility as its code, others as they are).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.hpp"

namespace qor::platform {

// The error code of an HRESULT: the Win32 code of a Win32-facility HRESULT (0x800700AA ->
// 170), 0 for a success, else the HRESULT itself (0x80040154 "Class not registered").
ErrorCode error_from_hresult(std::uint32_t pHResult);

// True where the system has its own portable-device service (Windows), whose absence (Wine)
// open_portable_devices then reports; false where a library has to serve instead.
bool system_has_portable_devices();

// The properties of one object as the device reports them; a property the device did not
// give is empty.
struct TPortableDeviceObject {
  std::optional<std::string> ObjectID;
  std::optional<std::string> Name;
  std::optional<std::string> OriginalFileName;
  std::optional<bool> IsHidden;
  std::optional<bool> IsSystem;
  std::optional<std::uint64_t> Size;
  // OLE automation dates (days since 1899-12-30, the fraction the time of day) in local time.
  std::optional<double> DateCreated;
  std::optional<double> DateModified;
  // GUIDs in their text form, "{27E2E392-A111-48E0-AB0C-E17705A05F85}".
  std::optional<std::string> ContentType;
  std::optional<std::string> FunctionalCategory;
};

// One batch of object identifiers. More: the device may have more (an empty batch with More
// set asks to be asked again); without it the enumeration is over.
struct TPortableDeviceBatch {
  std::vector<std::string> ObjectIDs;
  bool More = false;
};

// The children of one object, fetched in batches.
class IPortableDeviceObjectList {
 public:
  virtual ~IPortableDeviceObjectList() = default;
  virtual Result<TPortableDeviceBatch> Next(std::uint32_t pCount) = 0;
};

// The default content of an object, read from the start.
class IPortableDeviceContentReader {
 public:
  virtual ~IPortableDeviceContentReader() = default;
  // Fills the buffer as far as the content goes; 0 at the end.
  virtual Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) = 0;
};

// An open device.
class IPortableDeviceSession {
 public:
  virtual ~IPortableDeviceSession() = default;
  virtual Result<std::unique_ptr<IPortableDeviceObjectList>> EnumObjects(
      const std::string& pParentID) = 0;
  virtual Result<TPortableDeviceObject> GetProperties(const std::string& pObjectID) = 0;
  virtual Result<std::unique_ptr<IPortableDeviceContentReader>> OpenContent(
      const std::string& pObjectID) = 0;
};

// Who opens a device, as the device is told.
struct TPortableDeviceClient {
  std::string Name;
  std::uint32_t MajorVersion = 1;
  std::uint32_t MinorVersion = 0;
  std::uint32_t Revision = 0;
};

// The attached devices.
class IPortableDevices {
 public:
  virtual ~IPortableDevices() = default;
  // Asks the system again for the attached devices.
  virtual Result<bool> Refresh() = 0;
  virtual Result<std::vector<std::string>> DeviceIDs() = 0;
  virtual Result<std::string> FriendlyName(const std::string& pDeviceID) = 0;
  virtual Result<std::string> Description(const std::string& pDeviceID) = 0;
  // Opens a device for reading.
  virtual Result<std::unique_ptr<IPortableDeviceSession>> Open(
      const std::string& pDeviceID, const TPortableDeviceClient& pClient) = 0;
};

// The system's portable-device service. Fails with 50 (not supported) on POSIX and with the
// system's reason where the service is not installed (0x80040154, class not registered).
Result<std::shared_ptr<IPortableDevices>> open_portable_devices();

}  // namespace qor::platform
