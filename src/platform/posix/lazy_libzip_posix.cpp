// libzip, loaded when the first ZIP archive is opened. See lazy_import.hpp.
#include <zip.h>

#include "platform/posix/lazy_import.hpp"

// The file name the build linked against (CMake reads it from the library).
#ifndef TRAVANEL_LIBZIP_SONAME
#define TRAVANEL_LIBZIP_SONAME "libzip.so.4"
#endif

namespace {

// One library object serves every function below; as a function-local static it is constructed on
// the first call, and C++ makes that construction happen only once even when threads call at the
// same time.
qor::platform::TDynamicLibrary& libzip() {
  static qor::platform::TDynamicLibrary library({TRAVANEL_LIBZIP_SONAME},
                                                "reading ZIP archives");
  return library;
}

}  // namespace

extern "C" {

// Each line defines a C-linkage function with libzip's name and signature, from the accessor,
// return type, name, parameter list and the names passed on. zip_open reports failure through its
// int* argument, and zip_error_init_with_code, zip_error_strerror and zip_error_fini are there to
// turn such a code into text and release it afterwards. Entries are addressed by a zip_uint64_t
// index, from zip_get_num_entries or zip_name_locate; extra fields, comments and external
// attributes are read by that index, and a file opened with zip_fopen_index is read with zip_fread
// and ended with zip_fclose.
QOR_LAZY_IMPORT(libzip, zip_t*, zip_open, (const char* a, int b, int* c), (a, b, c))
QOR_LAZY_IMPORT(libzip, void, zip_discard, (zip_t * a), (a))
QOR_LAZY_IMPORT(libzip, zip_error_t*, zip_get_error, (zip_t * a), (a))
QOR_LAZY_IMPORT(libzip, int, zip_error_code_zip, (const zip_error_t* a), (a))
QOR_LAZY_IMPORT(libzip, void, zip_error_fini, (zip_error_t * a), (a))
QOR_LAZY_IMPORT(libzip, void, zip_error_init_with_code, (zip_error_t * a, int b), (a, b))
QOR_LAZY_IMPORT(libzip, const char*, zip_error_strerror, (zip_error_t * a), (a))
QOR_LAZY_IMPORT(libzip, zip_int64_t, zip_get_num_entries, (zip_t * a, zip_flags_t b), (a, b))
QOR_LAZY_IMPORT(libzip, const char*, zip_get_name, (zip_t * a, zip_uint64_t b, zip_flags_t c),
                (a, b, c))
QOR_LAZY_IMPORT(libzip, zip_int64_t, zip_name_locate, (zip_t * a, const char* b, zip_flags_t c),
                (a, b, c))
QOR_LAZY_IMPORT(libzip, void, zip_stat_init, (zip_stat_t * a), (a))
QOR_LAZY_IMPORT(libzip, int, zip_stat_index,
                (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_stat_t* d), (a, b, c, d))
QOR_LAZY_IMPORT(libzip, const zip_uint8_t*, zip_file_extra_field_get_by_id,
                (zip_t * a, zip_uint64_t b, zip_uint16_t c, zip_uint16_t d, zip_uint16_t* e,
                 zip_flags_t f),
                (a, b, c, d, e, f))
QOR_LAZY_IMPORT(libzip, const char*, zip_file_get_comment,
                (zip_t * a, zip_uint64_t b, zip_uint32_t* c, zip_flags_t d), (a, b, c, d))
QOR_LAZY_IMPORT(libzip, int, zip_file_get_external_attributes,
                (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_uint8_t* d, zip_uint32_t* e),
                (a, b, c, d, e))
QOR_LAZY_IMPORT(libzip, zip_file_t*, zip_fopen_index, (zip_t * a, zip_uint64_t b, zip_flags_t c),
                (a, b, c))
QOR_LAZY_IMPORT(libzip, zip_int64_t, zip_fread, (zip_file_t * a, void* b, zip_uint64_t c),
                (a, b, c))
QOR_LAZY_IMPORT(libzip, zip_error_t*, zip_file_get_error, (zip_file_t * a), (a))
QOR_LAZY_IMPORT(libzip, int, zip_fclose, (zip_file_t * a), (a))

}  // extern "C"
