// The PDF property module (travanel_pdf.so): title, author, subject, keywords, creator,
// dates and page count of a PDF file through poppler-cpp. Loaded by the program on the first
// PDF property asked for (src/properties/property_readers.cpp).
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>

#include <memory>
#include <mutex>
#include <string>

#include "module_values.hpp"

namespace {

using travanel_module::TSink;

std::string utf8(const poppler::ustring& pText) {
  auto bytes = pText.to_utf8();
  return std::string(bytes.begin(), bytes.end());
}

void quiet(const std::string&, void*) {}

int digits(const std::string& pText, std::size_t& pPos, std::size_t pCount, int pDefault) {
  if (pPos >= pText.size()) return pDefault;
  if (pPos + pCount > pText.size()) return -1;
  int value = 0;
  for (std::size_t i = 0; i < pCount; ++i) {
    const char c = pText[pPos + i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  pPos += pCount;
  return value;
}

// A PDF date "D:YYYYMMDDHHmmSSOHH'mm'", every part after the year optional. With a zone
// (O is "Z", "+" or "-") it is a moment; without one, the author's clock time.
void pdf_date(const TSink& pSink, const char* pName, std::string pText) {
  while (!pText.empty() && (pText.back() == ' ' || pText.back() == '\'')) pText.pop_back();
  std::size_t pos = pText.compare(0, 2, "D:") == 0 ? 2 : 0;
  if (pos + 4 > pText.size()) return;
  const int year = digits(pText, pos, 4, -1), month = digits(pText, pos, 2, 1),
            day = digits(pText, pos, 2, 1), hour = digits(pText, pos, 2, 0),
            minute = digits(pText, pos, 2, 0), second = digits(pText, pos, 2, 0);
  if (year < 1601 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 60)
    return;
  if (pos >= pText.size()) {
    pSink.LocalDate(pName, year, month, day, hour, minute, second);
    return;
  }
  int offset = 0;
  const char sign = pText[pos++];
  if (sign == '+' || sign == '-') {
    const int oh = digits(pText, pos, 2, 0);
    if (pos < pText.size() && pText[pos] == '\'') ++pos;
    const int om = digits(pText, pos, 2, 0);
    if (oh < 0 || oh > 14 || om < 0 || om > 59) return;
    offset = (sign == '-' ? -1 : 1) * (oh * 3600 + om * 60);
  } else if (sign != 'Z') {
    return;
  }
  pSink.Date(pName, travanel_module::DaysFromCivil(year, month, day) * 86400 + hour * 3600 +
                        minute * 60 + second - offset);
}

}  // namespace

extern "C" TRAVANEL_MODULE_EXPORT int travanel_read_properties(const char* pPath,
                                                               TravanelPropertySink pSink,
                                                               void* pContext) {
  try {
    static std::once_flag silenced;
    std::call_once(silenced, [] { poppler::set_debug_error_function(quiet, nullptr); });
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pPath));
    if (!doc || doc->is_locked()) return 1;
    TSink sink{pSink, pContext};
    sink.Text("System.Title", utf8(doc->get_title()));
    sink.List("System.Author", utf8(doc->get_author()), ";");
    sink.Text("System.Subject", utf8(doc->get_subject()));
    // The keywords as the document states them: no list form is agreed on.
    sink.Text("System.Keywords", utf8(doc->get_keywords()));
    sink.Text("System.ApplicationName", utf8(doc->get_creator()));
    pdf_date(sink, "System.Document.DateCreated", utf8(doc->info_key("CreationDate")));
    pdf_date(sink, "System.Document.DateSaved", utf8(doc->info_key("ModDate")));
    if (int pages = doc->pages(); pages > 0) sink.Integer("System.Document.PageCount", pages);
    return 0;
  } catch (...) {
    return 1;
  }
}
