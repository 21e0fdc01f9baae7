// libfsext, loaded when the first ext2/3/4 volume of a disk image is read. See
// lazy_import.hpp; libbfio, through which it reads the volume, has stand-ins of its own.
#include <libfsext.h>

#include "platform/posix/lazy_import.hpp"

// The file name the build linked against (CMake reads it from the library).
#ifndef TRAVANEL_LIBFSEXT_SONAME
#define TRAVANEL_LIBFSEXT_SONAME "libfsext.so.1"
#endif

namespace {

// One library object is shared by every function below; as a function-local static it is built on
// the first call, and C++ runs that construction only once even if several threads make the first
// call together.
qor::platform::TDynamicLibrary& libfsext() {
  // The name list holds only TRAVANEL_LIBFSEXT_SONAME, so a build that defines it on the command
  // line changes the file name used here without touching this file.
  static qor::platform::TDynamicLibrary library({TRAVANEL_LIBFSEXT_SONAME},
                                                "reading ext volumes of disk images");
  // The object has static storage duration, so the returned reference stays valid for every later
  // call until the program ends.
  return library;
}

}  // namespace

extern "C" {

// Each line defines a function with C linkage under libfsext's name: the accessor, return type,
// name, parameter list and the parameter names passed on, which must follow that list in the same
// order. The types copy libfsext.h: inode numbers are uint32_t, times int64_t, sizes and extent
// lengths size64_t and offsets off64_t, and every call ends with a libfsext_error_t**
// out-parameter. A volume is opened from a libbfio_handle_t, so that handle has to exist before
// libfsext_volume_open_file_io_handle is called, and the volume must be closed before
// libfsext_volume_free releases it.
QOR_LAZY_IMPORT(libfsext, void, libfsext_error_free, (libfsext_error_t * *a), (a))
QOR_LAZY_IMPORT(libfsext, int, libfsext_volume_initialize,
                (libfsext_volume_t * *a, libfsext_error_t** b), (a, b))
QOR_LAZY_IMPORT(libfsext, int, libfsext_volume_free, (libfsext_volume_t * *a, libfsext_error_t** b),
                (a, b))
QOR_LAZY_IMPORT(libfsext, int, libfsext_volume_open_file_io_handle,
                (libfsext_volume_t * a, libbfio_handle_t* b, int c, libfsext_error_t** d),
                (a, b, c, d))
QOR_LAZY_IMPORT(libfsext, int, libfsext_volume_close, (libfsext_volume_t * a, libfsext_error_t** b),
                (a, b))
QOR_LAZY_IMPORT(libfsext, int, libfsext_volume_get_root_directory,
                (libfsext_volume_t * a, libfsext_file_entry_t** b, libfsext_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsext, int, libfsext_volume_get_file_entry_by_inode,
                (libfsext_volume_t * a, uint32_t b, libfsext_file_entry_t** c,
                 libfsext_error_t** d),
                (a, b, c, d))
QOR_LAZY_IMPORT(libfsext, int, libfsext_file_entry_free,
                (libfsext_file_entry_t * *a, libfsext_error_t** b), (a, b))
QOR_LAZY_IMPORT(libfsext, int, libfsext_file_entry_get_inode_number,
                (libfsext_file_entry_t * a, uint32_t* b, libfsext_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsext, int, libfsext_file_entry_get_access_time,
                (libfsext_file_entry_t * a, int64_t* b, libfsext_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsext, int, libfsext_file_entry_get_creation_time,
                (libfsext_file_entry_t * a, int64_t* b, libfsext_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsext, int, libfsext_file_entry_get_modification_time,
                (libfsext_file_entry_t * a, int64_t* b, libfsext_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsext, int, libfsext_file_entry_get_file_mode,
                (libfsext_file_entry_t * a, uint16_t* b, libfsext_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsext, int, libfsext_file_entry_get_utf8_name_size,
                (libfsext_file_entry_t * a, size_t* b, libfsext_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsext, int, libfsext_file_entry_get_utf8_name,
                (libfsext_file_entry_t * a, uint8_t* b, size_t c, libfsext_error_t** d),
                (a, b, c, d))
QOR_LAZY_IMPORT(libfsext, int, libfsext_file_entry_get_number_of_sub_file_entries,
                (libfsext_file_entry_t * a, int* b, libfsext_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsext, int, libfsext_file_entry_get_sub_file_entry_by_index,
                (libfsext_file_entry_t * a, int b, libfsext_file_entry_t** c, libfsext_error_t** d),
                (a, b, c, d))
QOR_LAZY_IMPORT(libfsext, ssize_t, libfsext_file_entry_read_buffer_at_offset,
                (libfsext_file_entry_t * a, void* b, size_t c, off64_t d, libfsext_error_t** e),
                (a, b, c, d, e))
QOR_LAZY_IMPORT(libfsext, int, libfsext_file_entry_get_number_of_extents,
                (libfsext_file_entry_t * a, int* b, libfsext_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsext, int, libfsext_file_entry_get_extent_by_index,
                (libfsext_file_entry_t * a, int b, off64_t* c, size64_t* d, uint32_t* e,
                 libfsext_error_t** f),
                (a, b, c, d, e, f))
QOR_LAZY_IMPORT(libfsext, int, libfsext_file_entry_get_size,
                (libfsext_file_entry_t * a, size64_t* b, libfsext_error_t** c), (a, b, c))

}  // extern "C"
