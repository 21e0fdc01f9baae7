// zlib, loaded when the first compressed ZIP entry is read. See lazy_import.hpp.
#include <zlib.h>

#include "platform/posix/lazy_import.hpp"

// The file name the build linked against (CMake reads it from the library).
#ifndef TRAVANEL_ZLIB_SONAME
#define TRAVANEL_ZLIB_SONAME "libz.so.1"
#endif

namespace {

qor::platform::TDynamicLibrary& zlib() {
  static qor::platform::TDynamicLibrary library({TRAVANEL_ZLIB_SONAME},
                                                "reading compressed ZIP entries");
  return library;
}

}  // namespace

extern "C" {

QOR_LAZY_IMPORT(zlib, int, inflateInit2_,
                (z_streamp a, int b, const char* c, int d), (a, b, c, d))
QOR_LAZY_IMPORT(zlib, int, inflate, (z_streamp a, int b), (a, b))
QOR_LAZY_IMPORT(zlib, int, inflateEnd, (z_streamp a), (a))
QOR_LAZY_IMPORT(zlib, uLong, crc32, (uLong a, const Bytef* b, uInt c), (a, b, c))

}  // extern "C"
