// libbfio, loaded when the first ext or NTFS volume of a disk image is read: libfsext and
// libfsntfs read the volume's bytes through a libbfio handle of ours. See lazy_import.hpp.
#include <libbfio.h>

#include "platform/posix/lazy_import.hpp"

// The file name the build linked against (CMake reads it from the library).
#ifndef TRAVANEL_LIBBFIO_SONAME
#define TRAVANEL_LIBBFIO_SONAME "libbfio.so.1"
#endif

namespace {

qor::platform::TDynamicLibrary& libbfio() {
  static qor::platform::TDynamicLibrary library({TRAVANEL_LIBBFIO_SONAME},
                                                "reading ext and NTFS volumes of disk images");
  return library;
}

}  // namespace

extern "C" {

QOR_LAZY_IMPORT(libbfio, int, libbfio_handle_initialize,
                (libbfio_handle_t * *a, intptr_t* b, int (*c)(intptr_t**, libbfio_error_t**),
                 int (*d)(intptr_t**, intptr_t*, libbfio_error_t**),
                 int (*e)(intptr_t*, int, libbfio_error_t**),
                 int (*f)(intptr_t*, libbfio_error_t**),
                 ssize_t (*g)(intptr_t*, uint8_t*, size_t, libbfio_error_t**),
                 ssize_t (*h)(intptr_t*, const uint8_t*, size_t, libbfio_error_t**),
                 off64_t (*i)(intptr_t*, off64_t, int, libbfio_error_t**),
                 int (*j)(intptr_t*, libbfio_error_t**), int (*k)(intptr_t*, libbfio_error_t**),
                 int (*l)(intptr_t*, size64_t*, libbfio_error_t**), uint8_t m, libbfio_error_t** n),
                (a, b, c, d, e, f, g, h, i, j, k, l, m, n))
QOR_LAZY_IMPORT(libbfio, int, libbfio_handle_free, (libbfio_handle_t * *a, libbfio_error_t** b),
                (a, b))
QOR_LAZY_IMPORT(libbfio, void, libbfio_error_free, (libbfio_error_t * *a), (a))

}  // extern "C"
