#pragma once
// The C interface of the program's loadable property modules: shared objects installed beside
// the executable that read the properties of one kind of file through a C++ library (PDF
// through poppler). The program loads a module on first use, so neither the module nor its
// library is mapped by a run that does not need them. Plain C types only: a module may be
// built against another C++ runtime than the program.
#include <cstdint>

extern "C" {

enum TravanelPropertyKind : int {
  tpkText = 0,       // text: a string value
  tpkInteger = 1,    // number: a 64-bit integer
  tpkFileTime = 2,   // number: 100-ns ticks since 1601-01-01 UTC
  tpkListItem = 3,   // text: one more element of a list value
  tpkReal = 4,       // number: a double, its bits in pNumber
  tpkLocalTime = 5,  // number: a clock time without zone, 100-ns ticks since 1601-01-01 as if
                     // it were UTC; the program takes it in the local zone
};

// Receives one value; pCanonicalName names the property ("System.Title").
typedef void (*TravanelPropertySink)(void* pContext, const char* pCanonicalName, int pKind,
                                     const char* pText, std::int64_t pNumber);

// Reads the properties of the file at pPath (UTF-8). 0 when the file could be read, else
// non-zero (not of the module's kind, damaged, encrypted); the sink may have received
// values before a failure.
typedef int (*TravanelReadProperties)(const char* pPath, TravanelPropertySink pSink,
                                      void* pContext);

}  // extern "C"

// The name under which every module exports its reader.
inline constexpr const char* kTravanelReadPropertiesSymbol = "travanel_read_properties";
