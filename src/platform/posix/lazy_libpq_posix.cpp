// libpq, loaded when the database target connects to a PostgreSQL server. See lazy_import.hpp.
#include <libpq-fe.h>

#include "platform/posix/lazy_import.hpp"

// The file name the build linked against (CMake reads it from the library).
#ifndef TRAVANEL_LIBPQ_SONAME
#define TRAVANEL_LIBPQ_SONAME "libpq.so.5"
#endif

namespace {

// The library object is built on the first call, as a function-local static, and returned by every
// later call; C++ makes that construction happen once even when several threads call first
// together.
qor::platform::TDynamicLibrary& libpq() {
  static qor::platform::TDynamicLibrary library({TRAVANEL_LIBPQ_SONAME},
                                                "the PostgreSQL database target");
  return library;
}

}  // namespace

extern "C" {

// Each line defines a C-linkage function with libpq's name and signature, from the accessor,
// return type, name, parameter list and the names passed on, in the same order. Const qualifiers
// copy libpq-fe.h, for example const PGconn* for PQstatus. PQexecParams forwards all eight
// arguments unchanged; PQputCopyData and PQputCopyEnd feed a COPY, and PQsendQuery pairs with
// PQgetResult to read results one at a time. PQsetNoticeProcessor returns a PQnoticeProcessor, the
// same type it takes.
QOR_LAZY_IMPORT(libpq, PGconn*, PQconnectdbParams,
                (const char* const* a, const char* const* b, int c), (a, b, c))
QOR_LAZY_IMPORT(libpq, void, PQfinish, (PGconn * a), (a))
QOR_LAZY_IMPORT(libpq, ConnStatusType, PQstatus, (const PGconn* a), (a))
QOR_LAZY_IMPORT(libpq, PGTransactionStatusType, PQtransactionStatus, (const PGconn* a), (a))
QOR_LAZY_IMPORT(libpq, char*, PQerrorMessage, (const PGconn* a), (a))
QOR_LAZY_IMPORT(libpq, PQnoticeProcessor, PQsetNoticeProcessor,
                (PGconn * a, PQnoticeProcessor b, void* c), (a, b, c))
QOR_LAZY_IMPORT(libpq, PGresult*, PQexec, (PGconn * a, const char* b), (a, b))
QOR_LAZY_IMPORT(libpq, PGresult*, PQexecParams,
                (PGconn * a, const char* b, int c, const Oid* d, const char* const* e, const int* f,
                 const int* g, int h),
                (a, b, c, d, e, f, g, h))
QOR_LAZY_IMPORT(libpq, PGresult*, PQgetResult, (PGconn * a), (a))
QOR_LAZY_IMPORT(libpq, int, PQputCopyData, (PGconn * a, const char* b, int c), (a, b, c))
QOR_LAZY_IMPORT(libpq, int, PQputCopyEnd, (PGconn * a, const char* b), (a, b))
QOR_LAZY_IMPORT(libpq, int, PQsendQuery, (PGconn * a, const char* b), (a, b))
QOR_LAZY_IMPORT(libpq, ExecStatusType, PQresultStatus, (const PGresult* a), (a))
QOR_LAZY_IMPORT(libpq, char*, PQresultErrorMessage, (const PGresult* a), (a))
QOR_LAZY_IMPORT(libpq, char*, PQresultErrorField, (const PGresult* a, int b), (a, b))
QOR_LAZY_IMPORT(libpq, int, PQntuples, (const PGresult* a), (a))
QOR_LAZY_IMPORT(libpq, char*, PQgetvalue, (const PGresult* a, int b, int c), (a, b, c))
QOR_LAZY_IMPORT(libpq, int, PQgetisnull, (const PGresult* a, int b, int c), (a, b, c))
QOR_LAZY_IMPORT(libpq, void, PQclear, (PGresult * a), (a))

}  // extern "C"
