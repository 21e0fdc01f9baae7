/*
 * Builds a device list with CRLF line ends. It has a count header (device for one, devices for
 * more), then one numbered line per device giving its quoted path under the computer folder and
 * its identifier, then a blank line.
 */
#include "app/device_list.hpp"

#include "platform/files.hpp"

namespace qor::app {

std::string DeviceListText(const std::vector<enumerators::IQorWPDevicePtr>& pDevices) {
  if (pDevices.empty()) return "No available device found.\r\n";
  std::string text = "Found " + std::to_string(pDevices.size()) + " device" +
                     (pDevices.size() >= 2 ? "s" : "") + ":\r\n";
  for (std::size_t i = 0; i < pDevices.size(); ++i)
    text += std::to_string(i + 1) + ": \"" + enumerators::kComputerFolderName +
            platform::kPathDelimiter + pDevices[i]->GetName() +
            "\" (ID: " + pDevices[i]->GetIdentifier() + ")\r\n";
  return text + "\r\n";
}

}  // namespace qor::app
