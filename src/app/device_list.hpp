#pragma once
// The text of SHOWDEVICES: the attached portable devices, numbered, each with the path that
// lists it and its identifier.
#include <string>
#include <vector>

#include "sources/devices/qor_wp_device.hpp"

namespace qor::app {

std::string DeviceListText(const std::vector<enumerators::IQorWPDevicePtr>& pDevices);

}  // namespace qor::app
