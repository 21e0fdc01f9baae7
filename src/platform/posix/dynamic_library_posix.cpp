#include <dlfcn.h>

#include "platform/dynamic_library.hpp"

namespace qor::platform {

TDynamicLibrary::TDynamicLibrary(std::initializer_list<const char*> pFileNames,
                                 std::string pPurpose)
    : fFileNames(pFileNames.begin(), pFileNames.end()), fPurpose(std::move(pPurpose)) {}

// The library stays loaded for the rest of the process: its functions may still be called
// from static destructors.
TDynamicLibrary::~TDynamicLibrary() = default;

void TDynamicLibrary::Load() {
  std::call_once(fOnce, [this] {
    std::string reasons;
    for (const auto& name : fFileNames) {
      // Lazy binding and local symbols: only what is called gets resolved, and the library's
      // names cannot shadow another library's.
      if (void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
        fHandle = handle;
        fLoadedName = name;
        return;
      }
      const char* reason = dlerror();
      if (!reasons.empty()) reasons += "; ";
      reasons += reason != nullptr ? reason : name + ": cannot be loaded";
    }
    fError = reasons;
  });
}

void* TDynamicLibrary::Symbol(const char* pName) {
  Load();
  if (fHandle == nullptr) {
    // Installing helps only when the file is missing, not when it is there but cannot be
    // opened now (no descriptor left, no memory) or is damaged.
    const bool missing = fError.find("No such file") != std::string::npos;
    throw EDynamicLibraryError("The shared library " + fFileNames.front() + " is needed for " +
                               fPurpose + " but cannot be loaded (" + fError + ")" +
                               (missing ? ". Install it to use this feature." : "."));
  }
  dlerror();
  void* address = dlsym(fHandle, pName);
  if (address == nullptr) {
    const char* reason = dlerror();
    throw EDynamicLibraryError("The shared library " + fLoadedName + " (for " + fPurpose +
                               ") has no function " + pName +
                               (reason != nullptr ? std::string(" (") + reason + ")" : "") +
                               ": a different version is installed.");
  }
  return address;
}

}  // namespace qor::platform

#if defined(__SANITIZE_ADDRESS__)
#define TRAVANEL_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRAVANEL_LSAN 1
#endif
#endif
#ifdef TRAVANEL_LSAN
// Sanitizer builds: loaded with dlopen, GIO and GLib keep once-only caches (MIME database,
// type registry) where LeakSanitizer does not find them, and it reports them as leaks at exit.
// The suppression covers every block allocated inside those libraries, so strings GIO returns
// are freed by owners (mime_types_posix.cpp) rather than checked here.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgio-2.0.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n";
}
#endif
