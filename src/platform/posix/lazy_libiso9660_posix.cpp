// libiso9660 (with libcdio, which it needs), loaded when the first ISO image is opened. See
// lazy_import.hpp. The list helpers live in libcdio; looking them up through libiso9660 finds
// them in the library it loaded.
#include <cdio/iso9660.h>
#include <cdio/logging.h>

#include "platform/posix/lazy_import.hpp"

// The file name the build linked against (CMake reads it from the library).
#ifndef TRAVANEL_LIBISO9660_SONAME
#define TRAVANEL_LIBISO9660_SONAME "libiso9660.so.11"
#endif

namespace {

qor::platform::TDynamicLibrary& libiso9660() {
  static qor::platform::TDynamicLibrary library({TRAVANEL_LIBISO9660_SONAME},
                                                "reading ISO images");
  return library;
}

}  // namespace

extern "C" {

QOR_LAZY_IMPORT(libiso9660, iso9660_t*, iso9660_open_ext,
                (const char* a, iso_extension_mask_t b), (a, b))
QOR_LAZY_IMPORT(libiso9660, bool, iso9660_close, (iso9660_t * a), (a))
QOR_LAZY_IMPORT(libiso9660, CdioList_t*, iso9660_ifs_readdir, (iso9660_t * a, const char b[]),
                (a, b))
QOR_LAZY_IMPORT(libiso9660, void, iso9660_filelist_free, (CdioISO9660FileList_t * a), (a))
QOR_LAZY_IMPORT(libiso9660, long int, iso9660_iso_seek_read,
                (const iso9660_t* a, void* b, lsn_t c, long int d), (a, b, c, d))
QOR_LAZY_IMPORT(libiso9660, cdio_log_handler_t, cdio_log_set_handler, (cdio_log_handler_t a), (a))
QOR_LAZY_IMPORT(libiso9660, CdioListNode_t*, _cdio_list_begin, (const CdioList_t* a), (a))
QOR_LAZY_IMPORT(libiso9660, CdioListNode_t*, _cdio_list_node_next, (CdioListNode_t * a), (a))
QOR_LAZY_IMPORT(libiso9660, void*, _cdio_list_node_data, (CdioListNode_t * a), (a))

}  // extern "C"
