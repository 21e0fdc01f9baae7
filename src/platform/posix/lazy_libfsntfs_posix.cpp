// libfsntfs, loaded when the first NTFS volume of a disk image is read. See lazy_import.hpp;
// libbfio, through which it reads the volume, has stand-ins of its own.
#include <libfsntfs.h>

#include "platform/posix/lazy_import.hpp"

// The file name the build linked against (CMake reads it from the library).
#ifndef TRAVANEL_LIBFSNTFS_SONAME
#define TRAVANEL_LIBFSNTFS_SONAME "libfsntfs.so.1"
#endif

namespace {

// Every function below shares this one library object; being a function-local static, it is built
// on the first call, and C++ performs that construction only once even when threads race to make
// that first call.
qor::platform::TDynamicLibrary& libfsntfs() {
  // The name list holds only TRAVANEL_LIBFSNTFS_SONAME, so defining that macro for the build
  // changes the file name used here without editing this file.
  static qor::platform::TDynamicLibrary library({TRAVANEL_LIBFSNTFS_SONAME},
                                                "reading NTFS volumes of disk images");
  // The object lives until the program ends, so the reference stays valid for every later call.
  return library;
}

}  // namespace

extern "C" {

// Each line defines a C-linkage function under libfsntfs's name, from the accessor, return type,
// name, parameter list and the parameter names passed on, which must follow that list in order.
// The types copy libfsntfs.h and differ from the ext set: file entries are looked up by a uint64_t
// index rather than from a root directory, file references are uint64_t, and the three times are
// uint64_t, not int64_t. Two calls, libfsntfs_file_entry_is_corrupted and
// libfsntfs_file_entry_has_directory_entries_index, take only the entry and the error
// out-parameter and report through their int result. The volume opens from a libbfio_handle_t, so
// that handle must exist first.
QOR_LAZY_IMPORT(libfsntfs, void, libfsntfs_error_free, (libfsntfs_error_t * *a), (a))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_volume_initialize,
                (libfsntfs_volume_t * *a, libfsntfs_error_t** b), (a, b))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_volume_free,
                (libfsntfs_volume_t * *a, libfsntfs_error_t** b), (a, b))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_volume_open_file_io_handle,
                (libfsntfs_volume_t * a, libbfio_handle_t* b, int c, libfsntfs_error_t** d),
                (a, b, c, d))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_volume_close,
                (libfsntfs_volume_t * a, libfsntfs_error_t** b), (a, b))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_volume_get_file_entry_by_index,
                (libfsntfs_volume_t * a, uint64_t b, libfsntfs_file_entry_t** c,
                 libfsntfs_error_t** d),
                (a, b, c, d))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_file_entry_free,
                (libfsntfs_file_entry_t * *a, libfsntfs_error_t** b), (a, b))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_file_entry_get_utf8_name_size,
                (libfsntfs_file_entry_t * a, size_t* b, libfsntfs_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_file_entry_get_utf8_name,
                (libfsntfs_file_entry_t * a, uint8_t* b, size_t c, libfsntfs_error_t** d),
                (a, b, c, d))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_file_entry_get_file_reference,
                (libfsntfs_file_entry_t * a, uint64_t* b, libfsntfs_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_file_entry_get_file_attribute_flags,
                (libfsntfs_file_entry_t * a, uint32_t* b, libfsntfs_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_file_entry_is_corrupted,
                (libfsntfs_file_entry_t * a, libfsntfs_error_t** b), (a, b))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_file_entry_has_directory_entries_index,
                (libfsntfs_file_entry_t * a, libfsntfs_error_t** b), (a, b))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_file_entry_get_size,
                (libfsntfs_file_entry_t * a, size64_t* b, libfsntfs_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_file_entry_get_number_of_extents,
                (libfsntfs_file_entry_t * a, int* b, libfsntfs_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_file_entry_get_extent_by_index,
                (libfsntfs_file_entry_t * a, int b, off64_t* c, size64_t* d, uint32_t* e,
                 libfsntfs_error_t** f),
                (a, b, c, d, e, f))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_file_entry_get_modification_time,
                (libfsntfs_file_entry_t * a, uint64_t* b, libfsntfs_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_file_entry_get_access_time,
                (libfsntfs_file_entry_t * a, uint64_t* b, libfsntfs_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_file_entry_get_creation_time,
                (libfsntfs_file_entry_t * a, uint64_t* b, libfsntfs_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_file_entry_get_number_of_sub_file_entries,
                (libfsntfs_file_entry_t * a, int* b, libfsntfs_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libfsntfs, int, libfsntfs_file_entry_get_sub_file_entry_by_index,
                (libfsntfs_file_entry_t * a, int b, libfsntfs_file_entry_t** c,
                 libfsntfs_error_t** d),
                (a, b, c, d))
QOR_LAZY_IMPORT(libfsntfs, ssize_t, libfsntfs_file_entry_read_buffer_at_offset,
                (libfsntfs_file_entry_t * a, void* b, size_t c, off64_t d, libfsntfs_error_t** e),
                (a, b, c, d, e))

}  // extern "C"
