// OpenSSL's libcrypto, loaded when the first digest (MD5, SHA256) is computed. See
// lazy_import.hpp.
#include <openssl/evp.h>

#include "platform/posix/lazy_import.hpp"

// The file name the build linked against (CMake reads it from the library).
#ifndef TRAVANEL_LIBCRYPTO_SONAME
#define TRAVANEL_LIBCRYPTO_SONAME "libcrypto.so.3"
#endif

namespace {

qor::platform::TDynamicLibrary& libcrypto() {
  static qor::platform::TDynamicLibrary library({TRAVANEL_LIBCRYPTO_SONAME}, "MD5 and SHA256 digests");
  return library;
}

}  // namespace

extern "C" {

QOR_LAZY_IMPORT(libcrypto, EVP_MD_CTX*, EVP_MD_CTX_new, (void), ())
QOR_LAZY_IMPORT(libcrypto, void, EVP_MD_CTX_free, (EVP_MD_CTX * a), (a))
QOR_LAZY_IMPORT(libcrypto, const EVP_MD*, EVP_md5, (void), ())
QOR_LAZY_IMPORT(libcrypto, const EVP_MD*, EVP_sha256, (void), ())
QOR_LAZY_IMPORT(libcrypto, int, EVP_DigestInit_ex, (EVP_MD_CTX * a, const EVP_MD* b, ENGINE* c),
                (a, b, c))
QOR_LAZY_IMPORT(libcrypto, int, EVP_DigestUpdate, (EVP_MD_CTX * a, const void* b, size_t c),
                (a, b, c))
QOR_LAZY_IMPORT(libcrypto, int, EVP_DigestFinal_ex,
                (EVP_MD_CTX * a, unsigned char* b, unsigned int* c), (a, b, c))

}  // extern "C"
