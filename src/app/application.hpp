#pragma once
// Process-wide run state: the exit code the process ends with and the request to end the
// run early (a switch that finishes the program's work by itself sets it).
#include <cstdint>

namespace qor::app {

class TApplication {
 public:
  // The process exit code; 0 at start.
  static std::int32_t ExitCode();
  static void SetExitCode(std::int32_t pExitCode);
  // Asks the program to end after the current step.
  static void Terminate();
  static bool Terminated();
  // Back to the start state (tests).
  static void Reset();
};

}  // namespace qor::app
