#pragma once
// Lazy imports: the program calls a library's functions under their own names, and these
// stand-ins load the library on the first call and jump to the real function. The
// executable does not link the library, so a run that never calls it does not load it.
// The stand-in's type is taken from the library's own header, so a changed signature fails
// the build. A missing library raises platform::EDynamicLibraryError at the first call.
// (A Windows build gets the same from the linker's delay-loading of DLLs.)
#include "platform/dynamic_library.hpp"

// Defines `ret name params` (the header's declaration) as a call through the library
// returned by library_function().
#define QOR_LAZY_IMPORT(library_function, ret, name, params, args)                     \
  ret name params {                                                                    \
    static const auto real = library_function().Function<decltype(&::name)>(#name); \
    return real args;                                                                  \
  }
