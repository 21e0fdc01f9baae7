/*
 * Turns the metadata parts of Office Open XML and OpenDocument packages into TPropertyValues under
 * System.* property names. The two readers pull a part out of the zip through ReadZipPart and hand
 * its text to ParseXml with a TCollector. The collector's field function maps each element name,
 * at one depth, to a property. OpenDocument uses a subclass that also gathers keyword elements and
 * stores them in Finish, after parsing. The value helpers turn text into integers, dates (through
 * ParseXmlDateTime) and durations, and yield null, or set nothing, for text they cannot read.
 */
#include "properties/office_properties.hpp"

#include <charconv>
#include <cstdint>

#include "diagnostics/debug.hpp"
#include "properties/xml_reader.hpp"
#include "properties/zip_part.hpp"
#include "sysutils/date_time_format.hpp"

namespace qor::properties {

namespace {

using sysutils::TQorFileTime;
using TArray = TMetaDataValue::TArray;

// Metadata parts are a few kilobytes; a larger one is not read.
constexpr std::size_t kMaxPartBytes = 4 << 20;

// Trims the text, then requires all of it to be one base-10 integer that fits int64. For example "
// 42 " gives 42, while "4x", "+5", "" and an out-of-range number give null.
TMetaDataValue number_value(std::string_view pText) {
  pText = TrimText(pText);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(pText.data(), pText.data() + pText.size(), n);
  if (ec != std::errc() || end != pText.data() + pText.size() || pText.empty())
    return TMetaDataValue::Null();
  return TMetaDataValue::FromInt64(n);
}

// An empty file time from ParseXmlDateTime marks unreadable text, so such a date is stored as null
// rather than as a zero time.
TMetaDataValue date_value(std::string_view pText) {
  TQorFileTime t = ParseXmlDateTime(TrimText(pText));
  return t.IsEmpty() ? TMetaDataValue::Null() : TMetaDataValue::FromDate(t);
}

// Digits at pPos, exactly pCount of them; -1 otherwise.
int digits(std::string_view pText, std::size_t& pPos, std::size_t pCount) {
  if (pPos + pCount > pText.size()) return -1;
  int v = 0;
  for (std::size_t i = 0; i < pCount; ++i) {
    char c = pText[pPos + i];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  // pPos moves only once all pCount digits were read. On failure it stays put, so callers can
  // still test the character at pPos.
  pPos += pCount;
  return v;
}

// ISO 8601 duration "PT1H2M3S" (days and the time part) in 100-ns ticks; -1 when malformed.
std::int64_t parse_duration(std::string_view pText) {
  pText = TrimText(pText);
  if (pText.size() < 2 || pText[0] != 'P') return -1;
  // n is the pending number, -1 while none has been read since the last designator; time turns
  // true after T and separates D from H, M and S. Example: "PT1H2M3S" adds 3600, 120 and 3 for
  // 3723 seconds, and "PT1.5S" drops the .5 and gives 1 second.
  std::int64_t seconds = 0;
  bool time = false;
  std::int64_t n = -1;
  for (std::size_t i = 1; i < pText.size(); ++i) {
    char c = pText[i];
    if (c >= '0' && c <= '9') {
      // Refuses a number that is already past 10^8 when another digit comes, so no single number
      // exceeds about 10^9.
      if (n > 100000000) return -1;
      n = (n < 0 ? 0 : n * 10) + (c - '0');
      continue;
    }
    // T counts only when no number is pending, so "P1T" is malformed.
    if (c == 'T' && n < 0) {
      time = true;
      continue;
    }
    if (c == '.') {  // fractions of a second are dropped
      while (i + 1 < pText.size() && pText[i + 1] >= '0' && pText[i + 1] <= '9') ++i;
      continue;
    }
    // A designator needs a number before it ("PTH" fails). D is accepted only before T, and H, M
    // and S only after it, so years, months and weeks give -1.
    if (n < 0) return -1;
    if (!time && c == 'D')
      seconds += n * 86400;
    else if (time && c == 'H')
      seconds += n * 3600;
    else if (time && c == 'M')
      seconds += n * 60;
    else if (time && c == 'S')
      seconds += n;
    else
      return -1;
    n = -1;
  }
  // A number left without a designator, as in "PT5", makes the whole text malformed.
  return n >= 0 ? -1 : seconds * TQorFileTime::kTicksPerSecond;
}

// Collects the children of the root (OOXML) or of office:meta (OpenDocument).
class TCollector : public TXmlHandler {
 public:
  using TField = void (*)(std::string_view pName, const std::string& pText,
                          TPropertyValues& pValues);
  // pDepth is the XML depth of the elements to collect: 2 for the children of an OOXML root, 3 for
  // those of office:meta. pField maps one such element to a property, and pValues must outlive the
  // collector.
  TCollector(int pDepth, TField pField, TPropertyValues& pValues)
      : fDepth(pDepth), fField(pField), fValues(pValues) {}
  void OnStart(std::string_view pName, const TXmlAttributes& pAttributes, int pDepth) override {
    // OpenDocument keeps its counts as attributes of document-statistic rather than as element
    // text, so they are read when that element opens.
    if (pDepth == fDepth && pName == "document-statistic") statistics(pAttributes);
  }
  void OnEnd(std::string_view pName, const std::string& pText, int pDepth) override {
    // Runs once an element closes, with its gathered text. The depth test skips both deeper
    // elements and the parent element itself.
    if (pDepth == fDepth) fField(pName, pText, fValues);
  }

 private:
  void statistics(const TXmlAttributes& pAttributes) {
    for (const auto& [name, value] : pAttributes) {
      if (name == "page-count")
        fValues.Set("System.Document.PageCount", number_value(value));
      else if (name == "word-count")
        fValues.Set("System.Document.WordCount", number_value(value));
      else if (name == "character-count")
        fValues.Set("System.Document.CharacterCount", number_value(value));
      else if (name == "paragraph-count")
        fValues.Set("System.Document.ParagraphCount", number_value(value));
    }
  }
  int fDepth;
  TField fField;
  TPropertyValues& fValues;
};

// Elements are matched by local name only. creator, keywords and category go through ListValue,
// the dates through date_value, and any name not listed sets nothing.
void ooxml_core_field(std::string_view pName, const std::string& pText, TPropertyValues& pValues) {
  if (pName == "title")
    pValues.Set("System.Title", TextValue(pText));
  else if (pName == "subject")
    pValues.Set("System.Subject", TextValue(pText));
  else if (pName == "creator")
    pValues.Set("System.Author", ListValue(pText));
  else if (pName == "keywords")
    pValues.Set("System.Keywords", ListValue(pText));
  else if (pName == "description")
    pValues.Set("System.Comment", TextValue(pText));
  else if (pName == "lastModifiedBy")
    pValues.Set("System.Document.LastAuthor", TextValue(pText));
  else if (pName == "revision")
    pValues.Set("System.Document.RevisionNumber", TextValue(pText));
  else if (pName == "created")
    pValues.Set("System.Document.DateCreated", date_value(pText));
  else if (pName == "modified")
    pValues.Set("System.Document.DateSaved", date_value(pText));
  else if (pName == "lastPrinted")
    pValues.Set("System.Document.LastPrinted", date_value(pText));
  else if (pName == "category")
    pValues.Set("System.Category", ListValue(pText));
  else if (pName == "contentStatus")
    pValues.Set("System.ContentStatus", TextValue(pText));
  else if (pName == "language")
    pValues.Set("System.Language", TextValue(pText));
}

// This part holds its counts as element text. An unreadable count is stored as null by
// number_value.
void ooxml_app_field(std::string_view pName, const std::string& pText, TPropertyValues& pValues) {
  if (pName == "Company")
    pValues.Set("System.Company", TextValue(pText));
  else if (pName == "Manager")
    pValues.Set("System.Document.Manager", TextValue(pText));
  else if (pName == "Application")
    pValues.Set("System.ApplicationName", TextValue(pText));
  else if (pName == "AppVersion")
    pValues.Set("System.Document.Version", TextValue(pText));
  else if (pName == "Template")
    pValues.Set("System.Document.Template", TextValue(pText));
  else if (pName == "Pages")
    pValues.Set("System.Document.PageCount", number_value(pText));
  else if (pName == "Words")
    pValues.Set("System.Document.WordCount", number_value(pText));
  else if (pName == "Characters")
    pValues.Set("System.Document.CharacterCount", number_value(pText));
  else if (pName == "Lines")
    pValues.Set("System.Document.LineCount", number_value(pText));
  else if (pName == "Paragraphs")
    pValues.Set("System.Document.ParagraphCount", number_value(pText));
  else if (pName == "TotalTime") {
    // Minutes; the property counts 100-ns ticks.
    TMetaDataValue minutes = number_value(pText);
    // Example: 90 minutes become 90 * 60 seconds, expressed in ticks. A null, negative or very
    // large count leaves the property unset rather than null.
    if (!minutes.IsNull() && minutes.AsInt64() >= 0 && minutes.AsInt64() < (1LL << 40))
      pValues.Set(
          "System.Document.TotalEditingTime",
          TMetaDataValue::FromInt64(minutes.AsInt64() * 60 * TQorFileTime::kTicksPerSecond));
  }
}

// initial-creator fills System.Author and creator fills System.Document.LastAuthor, whereas the
// OOXML creator fills System.Author. editing-cycles stays text, like the OOXML revision.
void open_document_field(std::string_view pName, const std::string& pText,
                         TPropertyValues& pValues) {
  if (pName == "title")
    pValues.Set("System.Title", TextValue(pText));
  else if (pName == "subject")
    pValues.Set("System.Subject", TextValue(pText));
  else if (pName == "description")
    pValues.Set("System.Comment", TextValue(pText));
  else if (pName == "initial-creator")
    pValues.Set("System.Author", ListValue(pText));
  else if (pName == "creator")
    pValues.Set("System.Document.LastAuthor", TextValue(pText));
  else if (pName == "creation-date")
    pValues.Set("System.Document.DateCreated", date_value(pText));
  else if (pName == "date")
    pValues.Set("System.Document.DateSaved", date_value(pText));
  else if (pName == "print-date")
    pValues.Set("System.Document.LastPrinted", date_value(pText));
  else if (pName == "editing-cycles")
    pValues.Set("System.Document.RevisionNumber", TextValue(pText));
  else if (pName == "generator")
    pValues.Set("System.ApplicationName", TextValue(pText));
  else if (pName == "language")
    pValues.Set("System.Language", TextValue(pText));
  else if (pName == "editing-duration") {
    // A malformed duration (-1) sets nothing.
    std::int64_t ticks = parse_duration(pText);
    if (ticks >= 0)
      pValues.Set("System.Document.TotalEditingTime", TMetaDataValue::FromInt64(ticks));
  }
}

// meta:keyword elements are one keyword each; they are gathered into one list.
class TOpenDocumentCollector : public TCollector {
 public:
  // Depth 3 places office:meta's children under office:document-meta and office:meta. This class
  // keeps its own reference to the values because the base's reference is private.
  explicit TOpenDocumentCollector(TPropertyValues& pValues)
      : TCollector(3, open_document_field, pValues), fValues(pValues) {}
  void OnEnd(std::string_view pName, const std::string& pText, int pDepth) override {
    // Each keyword element is trimmed and appended, and blank ones are dropped. The base handler
    // never sees keyword elements, so they never reach open_document_field.
    if (pDepth == 3 && pName == "keyword") {
      auto item = TrimText(pText);
      if (!item.empty()) fKeywords.push_back(TMetaDataValue::FromString(std::string(item)));
      return;
    }
    TCollector::OnEnd(pName, pText, pDepth);
  }
  // Must run after parsing, because nothing reaches System.Keywords before it. A document without
  // keywords leaves the property unset.
  void Finish() {
    if (!fKeywords.empty()) fValues.Set("System.Keywords", TMetaDataValue::FromArray(fKeywords));
  }

 private:
  TPropertyValues& fValues;
  TArray fKeywords;
};

void log_damaged(const std::string& pPath, const char* pPart) {
  diagnostics::TDebug::Log("Document properties: " + std::string(pPart) + " of \"" + pPath +
                           "\" is missing or damaged");
}

}  // namespace

// Reads strictly from the start: a four-digit year and two-digit month and day, then an optional T
// with hour and minute. Seconds are optional, and a fraction after them is dropped. An optional Z
// or ±hh:mm may follow. A field out of range, or any character left over, gives the empty time.
TQorFileTime ParseXmlDateTime(std::string_view pText) {
  std::size_t pos = 0;
  int year = digits(pText, pos, 4);
  if (year < 0 || pos >= pText.size() || pText[pos++] != '-') return {};
  int month = digits(pText, pos, 2);
  if (month < 1 || month > 12 || pos >= pText.size() || pText[pos++] != '-') return {};
  int day = digits(pText, pos, 2);
  if (day < 1 || day > 31) return {};
  int hour = 0, minute = 0, second = 0;
  std::int64_t offset = 0;
  bool zoned = false;
  if (pos < pText.size() && pText[pos] == 'T') {
    ++pos;
    hour = digits(pText, pos, 2);
    if (hour < 0 || hour > 23 || pos >= pText.size() || pText[pos++] != ':') return {};
    minute = digits(pText, pos, 2);
    if (minute < 0 || minute > 59) return {};
    if (pos < pText.size() && pText[pos] == ':') {
      ++pos;
      second = digits(pText, pos, 2);
      // 60 lets a leap second through.
      if (second < 0 || second > 60) return {};
      if (pos < pText.size() && pText[pos] == '.') {
        ++pos;
        while (pos < pText.size() && pText[pos] >= '0' && pText[pos] <= '9') ++pos;
      }
    }
    if (pos < pText.size() && pText[pos] == 'Z') {
      ++pos;
      zoned = true;
    } else if (pos < pText.size() && (pText[pos] == '+' || pText[pos] == '-')) {
      int sign = pText[pos++] == '-' ? -1 : 1;
      int oh = digits(pText, pos, 2);
      // Offsets up to 14 hours are accepted, and the colon is required, so "+0200" fails.
      if (oh < 0 || oh > 14 || pos >= pText.size() || pText[pos++] != ':') return {};
      int om = digits(pText, pos, 2);
      if (om < 0 || om > 59) return {};
      // Example: "+02:00" gives 7200, which is subtracted below, so 10:20 at +02:00 becomes 08:20
      // UTC.
      offset = sign * (oh * 3600 + om * 60);
      zoned = true;
    }
  }
  // Any trailing text fails, including a space; callers trim first.
  if (pos != pText.size()) return {};
  // Without a zone, the wall-clock fields are taken as local time by LocalDateValue, so the result
  // depends on the machine's time zone.
  if (!zoned) {
    TMetaDataValue local = LocalDateValue(year, month, day, hour, minute, second);
    return local.IsNull() ? TQorFileTime{} : local.AsDate();
  }
  // Seconds on the Unix scale that FromUnix takes, with the zone offset removed; for example
  // 1970-01-02T00:00:00Z gives 86400.
  std::int64_t seconds =
      sysutils::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
          86400 +
      hour * 3600 + minute * 60 + second - offset;
  // A time before the start of file time is refused rather than wrapped.
  if (seconds < -TQorFileTime::kUnixEpochSeconds) return {};
  return TQorFileTime::FromUnix(seconds);
}

// Both OOXML parts keep their fields as direct children of the root, so one collector type serves
// both, each with its own field function.
bool ParseOoxmlCore(std::string_view pXml, TPropertyValues& pValues) {
  TCollector collector(2, ooxml_core_field, pValues);
  return ParseXml(pXml, collector);
}

bool ParseOoxmlApp(std::string_view pXml, TPropertyValues& pValues) {
  TCollector collector(2, ooxml_app_field, pValues);
  return ParseXml(pXml, collector);
}

bool ParseOpenDocumentMeta(std::string_view pXml, TPropertyValues& pValues) {
  TOpenDocumentCollector collector(pValues);
  bool ok = ParseXml(pXml, collector);
  // Runs even when the XML is malformed, so keywords read before the fault are kept like the other
  // values.
  collector.Finish();
  return ok;
}

// A missing or unparsable core.xml is logged. app.xml is optional, so only a failed parse of it is
// logged. Values from one part stay when the other fails.
TPropertyValues ReadOoxmlProperties(const std::string& pPath) {
  TPropertyValues values;
  auto core = ReadZipPart(pPath, "docProps/core.xml", kMaxPartBytes);
  if (!core || !ParseOoxmlCore(*core, values)) log_damaged(pPath, "docProps/core.xml");
  if (auto app = ReadZipPart(pPath, "docProps/app.xml", kMaxPartBytes))
    if (!ParseOoxmlApp(*app, values)) log_damaged(pPath, "docProps/app.xml");
  return values;
}

TPropertyValues ReadOpenDocumentProperties(const std::string& pPath) {
  TPropertyValues values;
  auto meta = ReadZipPart(pPath, "meta.xml", kMaxPartBytes);
  // A missing or malformed meta.xml is logged, and the values parsed before the fault are still
  // returned.
  if (!meta || !ParseOpenDocumentMeta(*meta, values)) log_damaged(pPath, "meta.xml");
  return values;
}

}  // namespace qor::properties
