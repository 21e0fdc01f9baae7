#pragma once
// SETADMINFLAG marks a shell link (.lnk) to run as administrator. The shell link code
// installs the routine that does it; until then the switch reports that it cannot.
#include <functional>
#include <string>

namespace qor::app {

// Sets the run-as-administrator flag (0x2000) of the link file and saves it; raises on error.
using TSetRunAsAdminFlag = std::function<void(const std::string& pLinkFile)>;

void SetRunAsAdminFlagHandler(TSetRunAsAdminFlag pHandler);
const TSetRunAsAdminFlag& RunAsAdminFlagHandler();

}  // namespace qor::app
