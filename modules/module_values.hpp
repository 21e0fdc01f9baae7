#pragma once
// Helpers of the property modules: hand values to the program's sink.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#ifdef _WIN32
#include <windows.h>
#endif

#include "properties/property_module.hpp"

// The module's one export: on Windows the only symbol its DLL exports (no other is marked, so
// the linker exports nothing else).
#ifdef _WIN32
#define TRAVANEL_MODULE_EXPORT __declspec(dllexport)
#else
#define TRAVANEL_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace travanel_module {

constexpr std::int64_t kUnixEpochSeconds = 11644473600LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

// Days from 1970-01-01 of a Gregorian date.
inline std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct TSink {
  TravanelPropertySink fSink;
  void* fContext;

  void Text(const char* pName, std::string pValue) const {
    while (!pValue.empty() && (pValue.back() == '\0' || pValue.back() == ' ')) pValue.pop_back();
    if (!pValue.empty()) fSink(fContext, pName, tpkText, pValue.c_str(), 0);
  }
  void Integer(const char* pName, std::int64_t pValue) const {
    fSink(fContext, pName, tpkInteger, nullptr, pValue);
  }
  void Real(const char* pName, double pValue) const {
    std::int64_t bits;
    static_assert(sizeof bits == sizeof pValue);
    std::memcpy(&bits, &pValue, sizeof bits);
    fSink(fContext, pName, tpkReal, nullptr, bits);
  }
  // Seconds since 1970 (UTC).
  void Date(const char* pName, std::int64_t pUnixSeconds) const {
    if (pUnixSeconds <= -kUnixEpochSeconds) return;
    fSink(fContext, pName, tpkFileTime, nullptr,
          (pUnixSeconds + kUnixEpochSeconds) * kTicksPerSecond);
  }
  // A clock time that carries no zone (Exif, PDF and XML dates without one).
  void LocalDate(const char* pName, int pYear, int pMonth, int pDay, int pHour, int pMinute,
                 int pSecond) const {
    if (pYear < 1601 || pYear > 9999 || pMonth < 1 || pMonth > 12 || pDay < 1 || pDay > 31 ||
        pHour < 0 || pHour > 23 || pMinute < 0 || pMinute > 59 || pSecond < 0 || pSecond > 60)
      return;
    const std::int64_t seconds =
        DaysFromCivil(pYear, pMonth, pDay) * 86400 + pHour * 3600 + pMinute * 60 + pSecond;
    fSink(fContext, pName, tpkLocalTime, nullptr, (seconds + kUnixEpochSeconds) * kTicksPerSecond);
  }
  // Items separated by any of pSeparators (none: the whole text is one item), blanks around them
  // dropped.
  void List(const char* pName, const std::string& pValue, const char* pSeparators) const {
    std::size_t start = 0;
    while (start <= pValue.size()) {
      std::size_t end = pValue.find_first_of(pSeparators, start);
      if (end == std::string::npos) end = pValue.size();
      std::string item = pValue.substr(start, end - start);
      auto first = item.find_first_not_of(' ');
      if (first != std::string::npos) {
        item = item.substr(first, item.find_last_not_of(' ') - first + 1);
        fSink(fContext, pName, tpkListItem, item.c_str(), 0);
      }
      start = end + 1;
    }
  }
};

#ifdef _WIN32
// The program hands UTF-8 paths; the narrow file functions of Windows take the ANSI code page,
// which cannot name every file: the libraries are given the UTF-16 form.
inline std::wstring WidePath(const char* pPath) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pPath, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pPath, -1, wide.data(), n);
  wide.resize(static_cast<std::size_t>(n - 1));
  return wide;
}
#endif

// Opens the file at the UTF-8 path pPath for reading.
inline std::FILE* OpenFile(const char* pPath) {
#ifdef _WIN32
  return _wfopen(WidePath(pPath).c_str(), L"rb");
#else
  return std::fopen(pPath, "rb");
#endif
}

}  // namespace travanel_module
