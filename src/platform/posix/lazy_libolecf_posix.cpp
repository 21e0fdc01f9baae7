// libolecf, loaded when the first OLE2 compound file (legacy Office document) is asked for
// its properties. See lazy_import.hpp.
#include <libolecf.h>

#include "platform/posix/lazy_import.hpp"

// The file name the build linked against (CMake reads it from the library).
#ifndef TRAVANEL_LIBOLECF_SONAME
#define TRAVANEL_LIBOLECF_SONAME "libolecf.so.1"
#endif

namespace {

// A function-local static, so the library object is built on the first call and shared by every
// function below; C++ runs that construction only once even if threads make the first call at the
// same time.
qor::platform::TDynamicLibrary& libolecf() {
  static qor::platform::TDynamicLibrary library({TRAVANEL_LIBOLECF_SONAME},
                                                "legacy Office document properties");
  return library;
}

}  // namespace

extern "C" {

// Each line defines a C-linkage function with libolecf's name and signature, from the accessor,
// return type, name, parameter list and the names passed on. A compound file is opened from a
// libbfio_handle_t, so that handle must exist first. A stream is found by a UTF-8 path passed as
// bytes plus a length, sized through libolecf_item_get_size as a uint32_t and read with
// libolecf_stream_read_buffer; each item and the file then need their own free call.
QOR_LAZY_IMPORT(libolecf, int, libolecf_file_initialize,
                (libolecf_file_t * *a, libolecf_error_t** b), (a, b))
QOR_LAZY_IMPORT(libolecf, int, libolecf_file_free, (libolecf_file_t * *a, libolecf_error_t** b),
                (a, b))
QOR_LAZY_IMPORT(libolecf, int, libolecf_file_open_file_io_handle,
                (libolecf_file_t * a, libbfio_handle_t* b, int c, libolecf_error_t** d),
                (a, b, c, d))
QOR_LAZY_IMPORT(libolecf, int, libolecf_file_close, (libolecf_file_t * a, libolecf_error_t** b),
                (a, b))
QOR_LAZY_IMPORT(libolecf, int, libolecf_file_get_item_by_utf8_path,
                (libolecf_file_t * a, const uint8_t* b, size_t c, libolecf_item_t** d,
                 libolecf_error_t** e),
                (a, b, c, d, e))
QOR_LAZY_IMPORT(libolecf, int, libolecf_item_get_size,
                (libolecf_item_t * a, uint32_t* b, libolecf_error_t** c), (a, b, c))
QOR_LAZY_IMPORT(libolecf, ssize_t, libolecf_stream_read_buffer,
                (libolecf_item_t * a, uint8_t* b, size_t c, libolecf_error_t** d), (a, b, c, d))
QOR_LAZY_IMPORT(libolecf, int, libolecf_item_free, (libolecf_item_t * *a, libolecf_error_t** b),
                (a, b))
QOR_LAZY_IMPORT(libolecf, void, libolecf_error_free, (libolecf_error_t * *a), (a))

}  // extern "C"
