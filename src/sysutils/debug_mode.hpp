#pragma once
// The process-wide debug flag: true when the command line holds DEBUGLOG or DEBUGMODE.
// Kept here, below the diagnostics, so that every layer can read it; TDebug owns its use.
namespace qor::sysutils {

// Reads the switches from the recorded command line (again) and keeps the result.
void InitDebugMode();
// The kept flag; the first call before InitDebugMode reads the command line itself.
bool DebugModeEnabled();
// For tests.
void SetDebugModeForTesting(bool pEnabled);

}  // namespace qor::sysutils
