// The PDF property module (travanel_pdf.so): title, author, subject, keywords, creator,
// producer, dates and page count of a PDF file through poppler-cpp. Loaded by the program on
// the first PDF property asked for (src/properties/pdf_properties.cpp).
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>

#include <ctime>
#include <memory>
#include <string>

#include "properties/property_module.hpp"

namespace {

constexpr std::int64_t kUnixEpochSeconds = 11644473600LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

std::string utf8(const poppler::ustring& pText) {
  auto bytes = pText.to_utf8();
  std::string s(bytes.begin(), bytes.end());
  while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.pop_back();
  return s;
}

void text(TravanelPropertySink pSink, void* pContext, const char* pName, const std::string& pValue) {
  if (!pValue.empty()) pSink(pContext, pName, tpkText, pValue.c_str(), 0);
}

// "a; b, c" -> list items: PDF keywords are separated either way.
void list(TravanelPropertySink pSink, void* pContext, const char* pName, const std::string& pValue,
          const char* pSeparators) {
  std::size_t start = 0;
  while (start <= pValue.size()) {
    std::size_t end = pValue.find_first_of(pSeparators, start);
    if (end == std::string::npos) end = pValue.size();
    std::string item = pValue.substr(start, end - start);
    auto first = item.find_first_not_of(' ');
    if (first != std::string::npos) {
      item = item.substr(first, item.find_last_not_of(' ') - first + 1);
      pSink(pContext, pName, tpkListItem, item.c_str(), 0);
    }
    start = end + 1;
  }
}

void date(TravanelPropertySink pSink, void* pContext, const char* pName, time_t pTime) {
  if (pTime == static_cast<time_t>(-1) || pTime <= 0) return;
  pSink(pContext, pName, tpkFileTime, nullptr,
        (static_cast<std::int64_t>(pTime) + kUnixEpochSeconds) * kTicksPerSecond);
}

void quiet(const std::string&, void*) {}

}  // namespace

extern "C" __attribute__((visibility("default"))) int travanel_read_properties(
    const char* pPath, TravanelPropertySink pSink, void* pContext) {
  try {
    poppler::set_debug_error_function(quiet, nullptr);
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pPath));
    if (!doc || doc->is_locked()) return 1;
    text(pSink, pContext, "System.Title", utf8(doc->get_title()));
    list(pSink, pContext, "System.Author", utf8(doc->get_author()), ";");
    text(pSink, pContext, "System.Subject", utf8(doc->get_subject()));
    list(pSink, pContext, "System.Keywords", utf8(doc->get_keywords()), ";,");
    text(pSink, pContext, "System.ApplicationName", utf8(doc->get_creator()));
    date(pSink, pContext, "System.Document.DateCreated", doc->get_creation_date_t());
    date(pSink, pContext, "System.Document.DateSaved", doc->get_modification_date_t());
    int pages = doc->pages();
    if (pages > 0) pSink(pContext, "System.Document.PageCount", tpkInteger, nullptr, pages);
    return 0;
  } catch (...) {
    return 1;
  }
}
