/*
 * Wraps one portable device from whatever back end GetDeviceBackEnd supplies. The device keeps its
 * identifier and trimmed name, connects on first use, and passes enumeration and property reads
 * through RetryWhileBusy, so busy answers are retried with growing pauses. The static lookups list
 * the attached devices and match a path's first component, or the component after the computer
 * folder name, against the device names without regard to case.
 */
#include "sources/devices/qor_wp_device.hpp"

#include "diagnostics/debug.hpp"
#include "platform/system.hpp"
#include "sources/devices/wpd_stream_adapter.hpp"
#include "sysutils/command_line.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

// Removes leading and trailing spaces, tabs, CR and LF: "  Phone " gives "Phone", and text made
// only of blanks gives "".
std::string trimmed(const std::string& pText) {
  const char* blanks = " \t\r\n";
  const auto first = pText.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return pText.substr(first, pText.find_last_not_of(blanks) - first + 1);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

TQorWPDevice::TQorWPDevice(std::string pIdentifier, const std::string& pName)
    : fIdentifier(std::move(pIdentifier)), fName(trimmed(pName)) {}

void TQorWPDevice::SetName(const std::string& pValue) { fName = trimmed(pValue); }

std::vector<IQorWPDevicePtr> TQorWPDevice::GetAvailableDevices() {
  std::vector<IQorWPDevicePtr> devices;
  for (const auto& info : GetDeviceBackEnd()->GetDevices()) {
    // The name falls back from the friendly name to the description to the empty string.
    const std::string name = info.FriendlyName ? *info.FriendlyName
                             : info.Description ? *info.Description
                                                : std::string();
    devices.push_back(std::make_shared<TQorWPDevice>(trimmed(info.Identifier), name));
  }
  return devices;
}

std::vector<std::string> TQorWPDevice::SplitDevicePath(const std::string& pPath) {
  std::vector<std::string> components;
  std::string current;
  // Example: "Phone\Internal//DCIM/" gives Phone, Internal and DCIM.
  for (char c : pPath) {
    if (!is_separator(c)) {
      current += c;
      continue;
    }
    if (!current.empty()) components.push_back(current);
    current.clear();
  }
  if (!current.empty()) components.push_back(current);
  return components;
}

IQorWPDevicePtr TQorWPDevice::CheckPathForDevice(const std::string& pPath) {
  // Drive, URL and UNC forms, and absolute file-system paths, name no device; so a plain
  // listing never loads the device library.
  if (pPath.empty() || pPath.find(':') != std::string::npos || is_separator(pPath.front()))
    return nullptr;
  const auto components = SplitDevicePath(pPath);
  if (components.empty()) return nullptr;
  std::string name = components.front();
  // A leading computer folder name is skipped, so "This PC/Phone" and "Phone" name the same
  // device.
  if (sysutils::SameText(name, kComputerFolderName)) {
    if (components.size() < 2) return nullptr;
    name = components[1];
  }
  // Each call lists the devices afresh, and the first name that matches wins.
  for (auto& device : GetAvailableDevices())
    if (sysutils::SameText(device->GetName(), name)) return device;
  return nullptr;
}

// Retry k sleeps k × 10 ms; with kRetryCount + 1 = 101 retries, the pauses add up to 10 × (0 + … +
// 100) = 50 500 ms.
void TQorWPDevice::SleepBeforeRetry(std::uint32_t pRetry) { platform::sleep_ms(pRetry * 10); }

bool TQorWPDevice::Connect() {
  if (fConnected) return true;
  auto connection = GetDeviceBackEnd()->Connect(fIdentifier);
  // A failed connect leaves fConnected false, so the next call tries again.
  if (!connection) {
    diagnostics::TDebug::Log("Could not connect to device " + fName + ": " +
                             platform::error_text(connection.error()));
    return false;
  }
  fContent = std::move(connection.value());
  fConnected = fContent != nullptr;
  return fConnected;
}

std::shared_ptr<IDeviceConnection> TQorWPDevice::GetDeviceContent() {
  return Connect() ? fContent : nullptr;
}

std::vector<std::string> TQorWPDevice::GetEnumerator(const std::string& pParentID) {
  if (!Connect()) throw EOSError(platform::kErrorDeviceNotConnected, pParentID);
  // The local copy holds its own reference to the connection across all the retries.
  auto content = fContent;
  auto children = RetryWhileBusy<platform::Result<std::vector<std::string>>>(
      [&] { return content->EnumObjects(pParentID); }, kRetryCount + 1);
  // Any failure, including a device still busy after every retry, becomes kErrorPathNotFound with
  // the parent identifier; GetValues instead keeps the back end's code.
  if (!children) throw EOSError(platform::kErrorPathNotFound, pParentID);
  return std::move(children.value());
}

TDeviceObjectValues TQorWPDevice::GetValues(const std::string& pObjectID) {
  if (!Connect()) throw EOSError(platform::kErrorDeviceNotConnected, pObjectID);
  auto content = fContent;
  auto values = RetryWhileBusy<platform::Result<TDeviceObjectValues>>(
      [&] { return content->GetValues(pObjectID); }, kRetryCount + 1);
  if (!values) throw EOSError(values.error(), pObjectID);
  return std::move(values.value());
}

std::shared_ptr<IReadStream> TQorWPDevice::GetStream(const std::string& pObjectID,
                                                     std::uint64_t pSize) {
  // shared_from_this needs the device to be owned by a shared_ptr, as GetAvailableDevices creates
  // it.
  return std::make_shared<TWPDStreamAdapter>(pObjectID, shared_from_this(), pSize, kRetryCount);
}

}  // namespace qor::enumerators
