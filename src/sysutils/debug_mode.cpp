#include "sysutils/debug_mode.hpp"

#include <atomic>

#include "sysutils/command_line.hpp"

namespace qor::sysutils {
namespace {
// -1: not read yet.
std::atomic<int> g_debug_mode{-1};
}  // namespace

void InitDebugMode() {
  g_debug_mode.store(HasSwitch("DEBUGLOG") || HasSwitch("DEBUGMODE") ? 1 : 0);
}

bool DebugModeEnabled() {
  int value = g_debug_mode.load();
  if (value < 0) {
    InitDebugMode();
    value = g_debug_mode.load();
  }
  return value == 1;
}

void SetDebugModeForTesting(bool pEnabled) { g_debug_mode.store(pEnabled ? 1 : 0); }

}  // namespace qor::sysutils
