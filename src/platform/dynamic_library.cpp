#include "platform/dynamic_library.hpp"

namespace qor::platform {

// Loading and symbol look-up are each system's own (posix/, win32/).

bool TDynamicLibrary::Available() {
  Load();
  return fHandle != nullptr;
}

std::string TDynamicLibrary::LoadError() {
  Load();
  return fError;
}

std::string TDynamicLibrary::LoadedName() {
  Load();
  return fLoadedName;
}

}  // namespace qor::platform
