#pragma once
// Shared libraries loaded on first use instead of at process start (dlopen/dlsym on POSIX,
// LoadLibrary/GetProcAddress on Windows). Libraries that only some columns, roots or targets
// need (file type names, digests, ZIP archives, the SQLite database) are not mapped and
// relocated by a run that does not use them, which keeps the start-up short.
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor::platform {

// A library or one of its functions could not be loaded. The message names the library,
// what it is needed for and the loader's reason; it derives from no program exception class,
// so no handler of single-item errors takes it and the run ends with it (exit code 1).
class EDynamicLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDynamicLibrary {
 public:
  // pFileNames: the names to try in order ("libgio-2.0.so.0"); pPurpose: what the program
  // needs the library for, for the error message ("file type names").
  TDynamicLibrary(std::initializer_list<const char*> pFileNames, std::string pPurpose);
  ~TDynamicLibrary();
  TDynamicLibrary(const TDynamicLibrary&) = delete;
  TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

  // Loads the library on the first call (thread-safe); false when it cannot be loaded.
  bool Available();
  // The address of an exported function; loads the library first. Raises
  // EDynamicLibraryError when the library or the function is missing.
  void* Symbol(const char* pName);
  // Symbol, cast to the function's pointer type.
  template <class TFunction>
  TFunction Function(const char* pName) {
    return reinterpret_cast<TFunction>(Symbol(pName));
  }
  // The loader's message when the library cannot be loaded, else ""; loads it first.
  std::string LoadError();
  // The file name the library was loaded from, "" when it cannot be loaded; loads it first.
  std::string LoadedName();

 private:
  void Load();

  std::vector<std::string> fFileNames;
  std::string fPurpose;
  std::once_flag fOnce;
  void* fHandle = nullptr;
  std::string fLoadedName;
  std::string fError;
};

}  // namespace qor::platform
