#pragma once
// SETADMINFLAG marks a shell link (.lnk) to run as administrator, with the shell link
// writer unless another routine is installed here (tests, other link formats).
#include <functional>
#include <string>

namespace qor::app {

// Sets the run-as-administrator flag (0x2000) of the link file and saves it; raises on error.
using TSetRunAsAdminFlag = std::function<void(const std::string& pLinkFile)>;

// nullptr restores the shell link writer.
void SetRunAsAdminFlagHandler(TSetRunAsAdminFlag pHandler);
const TSetRunAsAdminFlag& RunAsAdminFlagHandler();

}  // namespace qor::app
