#include "platform/dynamic_library.hpp"
#include "platform/win32/wide_text.hpp"

namespace qor::platform {

// An empty file name list: the library has no Windows build here, the feature is left out.
TDynamicLibrary::TDynamicLibrary(std::initializer_list<const char*> pFileNames,
                                 std::string pPurpose)
    : fPurpose(std::move(pPurpose)) {
  for (const char* name : pFileNames)
    if (name != nullptr && *name != '\0') fFileNames.emplace_back(name);
}

// Kept loaded for the rest of the process, like the POSIX side.
TDynamicLibrary::~TDynamicLibrary() = default;

void TDynamicLibrary::Load() {
  std::call_once(fOnce, [this] {
    if (fFileNames.empty()) {
      fError = "not supported in this build";
      return;
    }
    std::string reasons;
    for (const auto& name : fFileNames) {
      // Only the executable's folder and the system folder: never the current folder.
      HMODULE module = LoadLibraryExW(win32::to_wide(name).c_str(), nullptr,
                                      LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                                          LOAD_LIBRARY_SEARCH_SYSTEM32);
      if (module != nullptr) {
        fHandle = module;
        fLoadedName = name;
        return;
      }
      if (!reasons.empty()) reasons += "; ";
      reasons += name + ": " + error_text(GetLastError());
    }
    fError = reasons;
  });
}

void* TDynamicLibrary::Symbol(const char* pName) {
  Load();
  if (fHandle == nullptr) {
    if (fFileNames.empty())
      throw EDynamicLibraryError("Not supported in this build: " + fPurpose + ".");
    throw EDynamicLibraryError("The library " + fFileNames.front() + " is needed for " + fPurpose +
                               " but cannot be loaded (" + fError +
                               "). Put it beside the executable to use this feature.");
  }
  auto address = GetProcAddress(static_cast<HMODULE>(fHandle), pName);
  if (address == nullptr) {
    throw EDynamicLibraryError("The library " + fLoadedName + " (for " + fPurpose +
                               ") has no function " + pName + ": a different version is installed.");
  }
  return reinterpret_cast<void*>(address);
}

}  // namespace qor::platform
