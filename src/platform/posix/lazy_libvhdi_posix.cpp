// libvhdi, loaded when the first VHD or VHDX image is opened. See lazy_import.hpp.
#include <libvhdi.h>

#include "platform/posix/lazy_import.hpp"

// The file name the build linked against (CMake reads it from the library).
#ifndef TRAVANEL_LIBVHDI_SONAME
#define TRAVANEL_LIBVHDI_SONAME "libvhdi.so.1"
#endif

namespace {

qor::platform::TDynamicLibrary& libvhdi() {
  static qor::platform::TDynamicLibrary library({TRAVANEL_LIBVHDI_SONAME},
                                                "reading VHD and VHDX images");
  return library;
}

}  // namespace

extern "C" {

QOR_LAZY_IMPORT(libvhdi, int, libvhdi_file_initialize, (libvhdi_file_t * *a, libvhdi_error_t** b),
                (a, b))
QOR_LAZY_IMPORT(libvhdi, int, libvhdi_file_free, (libvhdi_file_t * *a, libvhdi_error_t** b),
                (a, b))
QOR_LAZY_IMPORT(libvhdi, int, libvhdi_file_open,
                (libvhdi_file_t * a, const char* b, int c, libvhdi_error_t** d), (a, b, c, d))
QOR_LAZY_IMPORT(libvhdi, int, libvhdi_file_close, (libvhdi_file_t * a, libvhdi_error_t** b),
                (a, b))
QOR_LAZY_IMPORT(libvhdi, ssize_t, libvhdi_file_read_buffer_at_offset,
                (libvhdi_file_t * a, void* b, size_t c, off64_t d, libvhdi_error_t** e),
                (a, b, c, d, e))
QOR_LAZY_IMPORT(libvhdi, int, libvhdi_file_get_media_size,
                (libvhdi_file_t * a, size64_t* b, libvhdi_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libvhdi, int, libvhdi_file_get_disk_type,
                (libvhdi_file_t * a, uint32_t* b, libvhdi_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libvhdi, void, libvhdi_error_free, (libvhdi_error_t * *a), (a))

}  // extern "C"
