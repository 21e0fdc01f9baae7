#include "app/application.hpp"

#include <atomic>

#include "diagnostics/exception_handler.hpp"

namespace qor::app {

namespace {
std::atomic<bool> gTerminated{false};
}

// The exit code lives with the exception handler, which sets it for reported errors too.
std::int32_t TApplication::ExitCode() { return diagnostics::TExceptionHandler::ExitCode(); }
void TApplication::SetExitCode(std::int32_t pExitCode) {
  diagnostics::TExceptionHandler::SetExitCode(pExitCode);
}
void TApplication::Terminate() { gTerminated = true; }
bool TApplication::Terminated() { return gTerminated; }
void TApplication::Reset() {
  gTerminated = false;
  diagnostics::TExceptionHandler::SetExitCode(0);
}

}  // namespace qor::app
