// libudf (with libcdio, which it needs), loaded when the first image with a UDF file system
// is opened. See lazy_import.hpp.
#include <cdio/udf.h>

#include "platform/posix/lazy_import.hpp"

// The file name the build linked against (CMake reads it from the library).
#ifndef TRAVANEL_LIBUDF_SONAME
#define TRAVANEL_LIBUDF_SONAME "libudf.so.0"
#endif

namespace {

qor::platform::TDynamicLibrary& libudf() {
  static qor::platform::TDynamicLibrary library({TRAVANEL_LIBUDF_SONAME},
                                                "reading UDF file systems of disc images");
  return library;
}

}  // namespace

extern "C" {

QOR_LAZY_IMPORT(libudf, udf_t*, udf_open, (const char* a), (a))
QOR_LAZY_IMPORT(libudf, bool, udf_close, (udf_t * a), (a))
QOR_LAZY_IMPORT(libudf, udf_dirent_t*, udf_get_root, (udf_t * a, bool b, partition_num_t c),
                (a, b, c))
QOR_LAZY_IMPORT(libudf, udf_dirent_t*, udf_fopen, (udf_dirent_t * a, const char* b), (a, b))
QOR_LAZY_IMPORT(libudf, udf_dirent_t*, udf_opendir, (const udf_dirent_t* a), (a))
QOR_LAZY_IMPORT(libudf, udf_dirent_t*, udf_readdir, (udf_dirent_t * a), (a))
QOR_LAZY_IMPORT(libudf, bool, udf_dirent_free, (udf_dirent_t * a), (a))
QOR_LAZY_IMPORT(libudf, bool, udf_is_dir, (const udf_dirent_t* a), (a))
QOR_LAZY_IMPORT(libudf, const char*, udf_get_filename, (const udf_dirent_t* a), (a))
QOR_LAZY_IMPORT(libudf, uint64_t, udf_get_file_length, (const udf_dirent_t* a), (a))
QOR_LAZY_IMPORT(libudf, mode_t, udf_get_posix_filemode, (const udf_dirent_t* a), (a))
QOR_LAZY_IMPORT(libudf, time_t, udf_get_modification_time, (const udf_dirent_t* a), (a))
QOR_LAZY_IMPORT(libudf, time_t, udf_get_access_time, (const udf_dirent_t* a), (a))
QOR_LAZY_IMPORT(libudf, driver_return_code_t, udf_read_sectors,
                (const udf_t* a, void* b, lsn_t c, long d), (a, b, c, d))

}  // extern "C"
