// SQLite, loaded when the database target opens its file. See lazy_import.hpp.
#include <sqlite3.h>

#include "platform/posix/lazy_import.hpp"

// The file name the build linked against (CMake reads it from the library).
#ifndef TRAVANEL_SQLITE3_SONAME
#define TRAVANEL_SQLITE3_SONAME "libsqlite3.so.0"
#endif

namespace {

// Returns the one SQLite library object that every import below resolves its symbols through.
qor::platform::TDynamicLibrary& libsqlite3() {
  // A function-local static, so it is built on the first call and shared by every later one, and
  // C++ runs that construction once even when callers race. It is given a single file name, chosen
  // at build time, and a text naming the feature that needs the library.
  static qor::platform::TDynamicLibrary library({TRAVANEL_SQLITE3_SONAME}, "the SQLite database target");
  return library;
}

}  // namespace

extern "C" {

// Each entry gives the library accessor, the return type, the symbol name, the parameter list and
// the same names again as the forwarded argument list. Under extern "C" these names keep C
// linkage, so each parameter list must match its declaration in sqlite3.h exactly.
QOR_LAZY_IMPORT(libsqlite3, int, sqlite3_open_v2,
                (const char* a, sqlite3** b, int c, const char* d), (a, b, c, d))
QOR_LAZY_IMPORT(libsqlite3, int, sqlite3_close_v2, (sqlite3 * a), (a))
QOR_LAZY_IMPORT(libsqlite3, int, sqlite3_busy_timeout, (sqlite3 * a, int b), (a, b))
QOR_LAZY_IMPORT(libsqlite3, int, sqlite3_exec,
                (sqlite3 * a, const char* b, int (*c)(void*, int, char**, char**), void* d,
                 char** e),
                (a, b, c, d, e))
QOR_LAZY_IMPORT(libsqlite3, int, sqlite3_changes, (sqlite3 * a), (a))
QOR_LAZY_IMPORT(libsqlite3, int, sqlite3_get_autocommit, (sqlite3 * a), (a))
QOR_LAZY_IMPORT(libsqlite3, const char*, sqlite3_errmsg, (sqlite3 * a), (a))
QOR_LAZY_IMPORT(libsqlite3, const char*, sqlite3_errstr, (int a), (a))
QOR_LAZY_IMPORT(libsqlite3, int, sqlite3_prepare_v2,
                (sqlite3 * a, const char* b, int c, sqlite3_stmt** d, const char** e),
                (a, b, c, d, e))
QOR_LAZY_IMPORT(libsqlite3, const char*, sqlite3_sql, (sqlite3_stmt * a), (a))
QOR_LAZY_IMPORT(libsqlite3, int, sqlite3_step, (sqlite3_stmt * a), (a))
QOR_LAZY_IMPORT(libsqlite3, int, sqlite3_reset, (sqlite3_stmt * a), (a))
QOR_LAZY_IMPORT(libsqlite3, int, sqlite3_finalize, (sqlite3_stmt * a), (a))
QOR_LAZY_IMPORT(libsqlite3, int, sqlite3_bind_null, (sqlite3_stmt * a, int b), (a, b))
QOR_LAZY_IMPORT(libsqlite3, int, sqlite3_bind_int64, (sqlite3_stmt * a, int b, sqlite3_int64 c),
                (a, b, c))
QOR_LAZY_IMPORT(libsqlite3, int, sqlite3_bind_double, (sqlite3_stmt * a, int b, double c),
                (a, b, c))
QOR_LAZY_IMPORT(libsqlite3, int, sqlite3_bind_text,
                (sqlite3_stmt * a, int b, const char* c, int d, void (*e)(void*)),
                (a, b, c, d, e))
QOR_LAZY_IMPORT(libsqlite3, int, sqlite3_column_count, (sqlite3_stmt * a), (a))
QOR_LAZY_IMPORT(libsqlite3, int, sqlite3_column_bytes, (sqlite3_stmt * a, int b), (a, b))
QOR_LAZY_IMPORT(libsqlite3, sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt * a, int b),
                (a, b))
QOR_LAZY_IMPORT(libsqlite3, const unsigned char*, sqlite3_column_text, (sqlite3_stmt * a, int b),
                (a, b))

}  // extern "C"
