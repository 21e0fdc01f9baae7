// libacl, loaded when the first POSIX ACL is read (the permissions column). See
// lazy_import.hpp.
#include <acl/libacl.h>
#include <sys/acl.h>

#include "platform/posix/lazy_import.hpp"

// The file name the build linked against (CMake reads it from the library).
#ifndef TRAVANEL_LIBACL_SONAME
#define TRAVANEL_LIBACL_SONAME "libacl.so.1"
#endif

namespace {

qor::platform::TDynamicLibrary& libacl() {
  static qor::platform::TDynamicLibrary library({TRAVANEL_LIBACL_SONAME}, "POSIX ACLs");
  return library;
}

}  // namespace

extern "C" {

QOR_LAZY_IMPORT(libacl, acl_t, acl_get_file, (const char* a, acl_type_t b), (a, b))
QOR_LAZY_IMPORT(libacl, int, acl_free, (void* a), (a))
QOR_LAZY_IMPORT(libacl, int, acl_get_entry, (acl_t a, int b, acl_entry_t* c), (a, b, c))
QOR_LAZY_IMPORT(libacl, int, acl_get_tag_type, (acl_entry_t a, acl_tag_t* b), (a, b))
QOR_LAZY_IMPORT(libacl, void*, acl_get_qualifier, (acl_entry_t a), (a))
QOR_LAZY_IMPORT(libacl, int, acl_get_permset, (acl_entry_t a, acl_permset_t* b), (a, b))
QOR_LAZY_IMPORT(libacl, int, acl_get_perm, (acl_permset_t a, acl_perm_t b), (a, b))

}  // extern "C"
