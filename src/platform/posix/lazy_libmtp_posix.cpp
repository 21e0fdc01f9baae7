// libmtp, loaded when portable devices are first asked for (SHOWDEVICES, a device path).
// See lazy_import.hpp.
#include <libmtp.h>

#include "platform/posix/lazy_import.hpp"

// The file name the build linked against (CMake reads it from the library).
#ifndef TRAVANEL_LIBMTP_SONAME
#define TRAVANEL_LIBMTP_SONAME "libmtp.so.9"
#endif

namespace {

// The first call constructs the library object and later calls return that same object, since a
// function-local static is initialised once, even when the first calls come from several threads.
qor::platform::TDynamicLibrary& libmtp() {
  static qor::platform::TDynamicLibrary library({TRAVANEL_LIBMTP_SONAME}, "portable devices");
  return library;
}

}  // namespace

extern "C" {

// Each line defines a C-linkage function under libmtp's name and signature, from the accessor,
// return type, name, parameter list and the names passed on. LIBMTP_Init takes no arguments, so it
// is written with (void) and forwards (). The set covers detecting raw devices, opening one
// uncached, reading its names, storage and object list, fetching a file through an MTPDataPutFunc
// callback, reading and clearing its error stack, and releasing it.
QOR_LAZY_IMPORT(libmtp, void, LIBMTP_Init, (void), ())
QOR_LAZY_IMPORT(libmtp, void, LIBMTP_Set_Debug, (int a), (a))
QOR_LAZY_IMPORT(libmtp, LIBMTP_error_number_t, LIBMTP_Detect_Raw_Devices,
                (LIBMTP_raw_device_t * *a, int* b), (a, b))
QOR_LAZY_IMPORT(libmtp, LIBMTP_mtpdevice_t*, LIBMTP_Open_Raw_Device_Uncached,
                (LIBMTP_raw_device_t * a), (a))
QOR_LAZY_IMPORT(libmtp, void, LIBMTP_Release_Device, (LIBMTP_mtpdevice_t * a), (a))
QOR_LAZY_IMPORT(libmtp, char*, LIBMTP_Get_Friendlyname, (LIBMTP_mtpdevice_t * a), (a))
QOR_LAZY_IMPORT(libmtp, char*, LIBMTP_Get_Modelname, (LIBMTP_mtpdevice_t * a), (a))
QOR_LAZY_IMPORT(libmtp, LIBMTP_error_t*, LIBMTP_Get_Errorstack, (LIBMTP_mtpdevice_t * a), (a))
QOR_LAZY_IMPORT(libmtp, void, LIBMTP_Clear_Errorstack, (LIBMTP_mtpdevice_t * a), (a))
QOR_LAZY_IMPORT(libmtp, int, LIBMTP_Get_Storage, (LIBMTP_mtpdevice_t * a, int const b), (a, b))
QOR_LAZY_IMPORT(libmtp, LIBMTP_file_t*, LIBMTP_Get_Files_And_Folders,
                (LIBMTP_mtpdevice_t * a, uint32_t const b, uint32_t const c), (a, b, c))
QOR_LAZY_IMPORT(libmtp, void, LIBMTP_destroy_file_t, (LIBMTP_file_t * a), (a))
QOR_LAZY_IMPORT(libmtp, int, LIBMTP_Get_File_To_Handler,
                (LIBMTP_mtpdevice_t * a, uint32_t const b, MTPDataPutFunc c, void* d,
                 LIBMTP_progressfunc_t const e, void const* const f),
                (a, b, c, d, e, f))

}  // extern "C"
