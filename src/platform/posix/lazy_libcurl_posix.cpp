// libcurl, loaded when the first WebDAV request is sent. See lazy_import.hpp.
// The header's type-checking macros would hide the functions defined here.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "platform/posix/lazy_import.hpp"

#ifndef TRAVANEL_LIBCURL_SONAME
#define TRAVANEL_LIBCURL_SONAME "libcurl.so.4"
#endif

namespace {

qor::platform::TDynamicLibrary& libcurl() {
  static qor::platform::TDynamicLibrary library({TRAVANEL_LIBCURL_SONAME}, "WebDAV roots");
  return library;
}

}  // namespace

extern "C" {

QOR_LAZY_IMPORT(libcurl, CURLcode, curl_global_init, (long a), (a))
QOR_LAZY_IMPORT(libcurl, CURL*, curl_easy_init, (void), ())
QOR_LAZY_IMPORT(libcurl, void, curl_easy_cleanup, (CURL * a), (a))
QOR_LAZY_IMPORT(libcurl, void, curl_easy_reset, (CURL * a), (a))
QOR_LAZY_IMPORT(libcurl, CURLcode, curl_easy_perform, (CURL * a), (a))
QOR_LAZY_IMPORT(libcurl, curl_slist*, curl_slist_append, (curl_slist * a, const char* b), (a, b))
QOR_LAZY_IMPORT(libcurl, void, curl_slist_free_all, (curl_slist * a), (a))
QOR_LAZY_IMPORT(libcurl, CURLM*, curl_multi_init, (void), ())
QOR_LAZY_IMPORT(libcurl, CURLMcode, curl_multi_cleanup, (CURLM * a), (a))
QOR_LAZY_IMPORT(libcurl, CURLMcode, curl_multi_add_handle, (CURLM * a, CURL* b), (a, b))
QOR_LAZY_IMPORT(libcurl, CURLMcode, curl_multi_remove_handle, (CURLM * a, CURL* b), (a, b))
QOR_LAZY_IMPORT(libcurl, CURLMcode, curl_multi_perform, (CURLM * a, int* b), (a, b))
QOR_LAZY_IMPORT(libcurl, CURLMcode, curl_multi_poll,
                (CURLM * a, struct curl_waitfd* b, unsigned int c, int d, int* e), (a, b, c, d, e))
QOR_LAZY_IMPORT(libcurl, CURLMcode, curl_multi_wakeup, (CURLM * a), (a))
QOR_LAZY_IMPORT(libcurl, CURLMsg*, curl_multi_info_read, (CURLM * a, int* b), (a, b))

// The variadic functions take one argument after the option, whose type the option's number
// range tells: a long, a pointer (object, function or blob) or a curl_off_t.
CURLcode curl_easy_setopt(CURL* pCurl, CURLoption pOption, ...) {
  static const auto real = libcurl().Function<decltype(&::curl_easy_setopt)>("curl_easy_setopt");
  va_list args;
  va_start(args, pOption);
  CURLcode result;
  if (pOption < CURLOPTTYPE_OBJECTPOINT) {
    result = real(pCurl, pOption, va_arg(args, long));
  } else if (pOption >= CURLOPTTYPE_OFF_T && pOption < CURLOPTTYPE_BLOB) {
    result = real(pCurl, pOption, va_arg(args, curl_off_t));
  } else {
    result = real(pCurl, pOption, va_arg(args, void*));
  }
  va_end(args);
  return result;
}

// Every information item is read through a pointer.
CURLcode curl_easy_getinfo(CURL* pCurl, CURLINFO pInfo, ...) {
  static const auto real = libcurl().Function<decltype(&::curl_easy_getinfo)>("curl_easy_getinfo");
  va_list args;
  va_start(args, pInfo);
  CURLcode result = real(pCurl, pInfo, va_arg(args, void*));
  va_end(args);
  return result;
}

// Every multi option used takes a long.
CURLMcode curl_multi_setopt(CURLM* pMulti, CURLMoption pOption, ...) {
  static const auto real = libcurl().Function<decltype(&::curl_multi_setopt)>("curl_multi_setopt");
  va_list args;
  va_start(args, pOption);
  CURLMcode result = pOption < CURLOPTTYPE_OBJECTPOINT ? real(pMulti, pOption, va_arg(args, long))
                                                       : real(pMulti, pOption, va_arg(args, void*));
  va_end(args);
  return result;
}

}  // extern "C"
