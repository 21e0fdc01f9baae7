// The PDF property module (travanel_pdf.so): title, author, subject, keywords, creator,
// dates and page count of a PDF file through poppler-cpp. Loaded by the program on the first
// PDF property asked for (src/properties/property_readers.cpp).
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>

#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "module_values.hpp"

namespace {

using travanel_module::TSink;

std::string utf8(const poppler::ustring& pText) {
  auto bytes = pText.to_utf8();
  return std::string(bytes.begin(), bytes.end());
}

void quiet(const std::string&, void*) {}

}  // namespace

extern "C" __attribute__((visibility("default"))) int travanel_read_properties(
    const char* pPath, TravanelPropertySink pSink, void* pContext) {
  try {
    poppler::set_debug_error_function(quiet, nullptr);
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pPath));
    if (!doc || doc->is_locked()) return 1;
    TSink sink{pSink, pContext};
    sink.Text("System.Title", utf8(doc->get_title()));
    sink.List("System.Author", utf8(doc->get_author()), ";");
    sink.Text("System.Subject", utf8(doc->get_subject()));
    // PDF keywords are separated either way.
    sink.List("System.Keywords", utf8(doc->get_keywords()), ";,");
    sink.Text("System.ApplicationName", utf8(doc->get_creator()));
    for (auto [name, time] : {std::pair{"System.Document.DateCreated", doc->get_creation_date_t()},
                              std::pair{"System.Document.DateSaved", doc->get_modification_date_t()}})
      if (time != static_cast<time_t>(-1) && time > 0) sink.Date(name, time);
    if (int pages = doc->pages(); pages > 0) sink.Integer("System.Document.PageCount", pages);
    return 0;
  } catch (...) {
    return 1;
  }
}
