/*
 * Streams a WebDAV multistatus body through expat and turns each response element into a
 * TDavEntry. The start and end handlers keep flags in TState for being inside a response, a
 * propstat and a resourcetype, and on_text collects only the text of the element named by fText.
 * When a propstat with a 2xx status ends, its size, dates and collection flag are merged into the
 * entry. When a response ends with an href, an OK status and at least one good propstat, the entry
 * goes to the callback. Feed and Finish pass bytes in 64 KiB pieces and enforce limits on depth,
 * text and token size.
 */
#include "sources/webdav/multistatus_parser.hpp"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "platform/file_time.hpp"

namespace qor::enumerators {
namespace {

// This marks which element's text on_text keeps; with None, text is dropped.
enum class TText { None, Href, Status, Length, Modified, Created };

// Reads exactly pCount digits at pAt.
bool digits(std::string_view pText, std::size_t& pAt, std::size_t pCount, int& pValue) {
  // On failure pAt does not move, though pValue may already hold the leading digits.
  if (pAt + pCount > pText.size()) return false;
  pValue = 0;
  for (std::size_t i = 0; i < pCount; ++i) {
    char c = pText[pAt + i];
    if (c < '0' || c > '9') return false;
    pValue = pValue * 10 + (c - '0');
  }
  pAt += pCount;
  return true;
}

bool expect(std::string_view pText, std::size_t& pAt, char pChar) {
  if (pAt >= pText.size() || pText[pAt] != pChar) return false;
  ++pAt;
  return true;
}

sysutils::TQorFileTime file_time(int y, int mo, int d, int h, int mi, int s, std::int64_t pOffset) {
  // The digits never give negative fields, so only the upper bounds and the year floor are
  // checked. Day 31 is accepted for any month, and second 60 is allowed. A rejected value gives an
  // empty time.
  if (y < 1601 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return {};
  // The offset is subtracted, so 12:00 at +02:00 (7200) becomes 10:00 UTC.
  std::int64_t seconds =
      platform::DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
      h * 3600 + mi * 60 + s - pOffset;
  return sysutils::TQorFileTime::FromUnix(seconds);
}

std::string_view trim(std::string_view pText) {
  while (!pText.empty() && std::isspace(static_cast<unsigned char>(pText.front())))
    pText.remove_prefix(1);
  while (!pText.empty() && std::isspace(static_cast<unsigned char>(pText.back())))
    pText.remove_suffix(1);
  return pText;
}

}  // namespace

struct TMultiStatusParser::TState {
  XML_Parser fParser = nullptr;
  TMultiStatusParser::TOnEntry fOnEntry;
  // This points at the owning parser's fError; it is set only after expat is created.
  std::string* fError = nullptr;
  // Counts open elements of the whole document, not only those inside responses.
  int fDepth = 0;
  bool fInResponse = false;
  bool fInPropStat = false;
  bool fInResourceType = false;
  TText fText = TText::None;
  std::string fBuffer;
  TDavEntry fEntry;
  bool fResponseOk = true;  // a status directly in the response
  TDavEntry fProps;         // the properties of the current propstat
  bool fPropsCollection = false;
  // The current propstat carried a 2xx status.
  bool fPropStatOk = false;
  // The current response has had at least one good propstat; without one, the response is not
  // reported.
  bool fHaveGoodPropStat = false;
  // The byte index of the latest callback, which Parse uses to measure an unfinished token.
  XML_Index fLastEvent = 0;

  // Only the first reason is kept. Stopping with XML_FALSE cannot be resumed, so XML_Parse fails
  // and Parse returns false with this reason.
  void Refuse(const char* pReason) {
    if (fError->empty()) *fError = pReason;
    XML_StopParser(fParser, XML_FALSE);
  }
  void Touch() { fLastEvent = XML_GetCurrentByteIndex(fParser); }
};

namespace {

using TState = TMultiStatusParser::TState;

bool is_dav(const char* pName, const char* pLocal) {
  // With the separator ' ' expat names DAV:response as "DAV: response"; elements of other
  // namespaces, or of none, never match.
  return std::strncmp(pName, "DAV: ", 5) == 0 && std::strcmp(pName + 5, pLocal) == 0;
}

// "HTTP/1.1 200 OK": true for a 2xx status.
bool status_ok(std::string_view pText) {
  // "HTTP/1.1 404 Not Found" has '4' after the first blank and gives false; text with no blank, or
  // nothing after it, also gives false.
  pText = trim(pText);
  auto blank = pText.find(' ');
  return blank != std::string_view::npos && blank + 1 < pText.size() && pText[blank + 1] == '2';
}

void XMLCALL on_start(void* pData, const XML_Char* pName, const XML_Char**) {
  auto& s = *static_cast<TState*>(pData);
  s.Touch();
  // Depth is counted before anything else, including outside responses.
  if (++s.fDepth > TMultiStatusParser::kMaxDepth) return s.Refuse("nesting too deep");
  // Every start tag clears the target, so in <href>a<x/>b</href> the href text is lost rather than
  // mixed with a child's.
  s.fText = TText::None;
  s.fBuffer.clear();
  // A new response clears the entry and its flags.
  if (is_dav(pName, "response")) {
    s.fInResponse = true;
    s.fEntry = TDavEntry{};
    s.fResponseOk = true;
    s.fHaveGoodPropStat = false;
  } else if (!s.fInResponse) {
    return;
  } else if (is_dav(pName, "propstat")) {
    s.fInPropStat = true;
    s.fProps = TDavEntry{};
    s.fPropsCollection = false;
    s.fPropStatOk = false;
  } else if (is_dav(pName, "href") && !s.fInPropStat) {
    s.fText = TText::Href;
  } else if (is_dav(pName, "status")) {
    s.fText = TText::Status;
  } else if (s.fInPropStat && is_dav(pName, "resourcetype")) {
    s.fInResourceType = true;
  } else if (s.fInResourceType && is_dav(pName, "collection")) {
    s.fPropsCollection = true;
  } else if (s.fInPropStat && is_dav(pName, "getcontentlength")) {
    s.fText = TText::Length;
  } else if (s.fInPropStat && is_dav(pName, "getlastmodified")) {
    s.fText = TText::Modified;
  } else if (s.fInPropStat && is_dav(pName, "creationdate")) {
    s.fText = TText::Created;
  }
}

void XMLCALL on_end(void* pData, const XML_Char* pName) {
  auto& s = *static_cast<TState*>(pData);
  s.Touch();
  --s.fDepth;
  // The target is read and cleared before the response check, so it never carries over to the next
  // element.
  const TText text = s.fText;
  s.fText = TText::None;
  if (!s.fInResponse) return;
  switch (text) {
    case TText::Href:
      // The text is trimmed; a second href in the same response replaces the first.
      s.fEntry.fHref = std::string(trim(s.fBuffer));
      break;
    case TText::Status:
      if (s.fInPropStat)
        s.fPropStatOk = status_ok(s.fBuffer);
      else
        s.fResponseOk = status_ok(s.fBuffer);
      break;
    // For example, "0042" gives 42, while "12 KB", an empty value or 19 digits leave the size
    // unset, since 18 digits stay below the largest signed 64-bit value.
    case TText::Length: {
      std::string_view value = trim(s.fBuffer);
      std::int64_t size = 0;
      // At most 18 digits fit the signed size; anything else is no length.
      bool ok = !value.empty() && value.size() <= 18;
      for (std::size_t i = 0; ok && i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9')
          ok = false;
        else
          size = size * 10 + (value[i] - '0');
      }
      if (ok) s.fProps.fSize = size;
      break;
    }
    case TText::Modified:
      // A date that does not parse gives an empty time, which the merge skips because its fValue
      // is zero.
      s.fProps.fLastModified = TMultiStatusParser::ParseHttpDate(s.fBuffer);
      break;
    case TText::Created:
      s.fProps.fCreated = TMultiStatusParser::ParseIsoDate(s.fBuffer);
      break;
    case TText::None:
      break;
  }
  s.fBuffer.clear();
  if (is_dav(pName, "resourcetype")) {
    s.fInResourceType = false;
  } else if (is_dav(pName, "propstat")) {
    s.fInPropStat = false;
    // Properties the server could not supply come in a propstat of their own (404).
    if (s.fPropStatOk) {
      s.fHaveGoodPropStat = true;
      // Collection is combined with OR across good propstats; the other fields are copied only
      // when set, so a later good propstat overrides an earlier one.
      s.fEntry.fIsCollection = s.fEntry.fIsCollection || s.fPropsCollection;
      if (s.fProps.fSize) s.fEntry.fSize = s.fProps.fSize;
      if (s.fProps.fLastModified.fValue) s.fEntry.fLastModified = s.fProps.fLastModified;
      if (s.fProps.fCreated.fValue) s.fEntry.fCreated = s.fProps.fCreated;
    }
  } else if (is_dav(pName, "response")) {
    s.fInResponse = false;
    // A callback that returns false stops the whole parse.
    if (s.fResponseOk && s.fHaveGoodPropStat && !s.fEntry.fHref.empty() && !s.fOnEntry(s.fEntry))
      s.Refuse("response refused");
  }
}

void XMLCALL on_text(void* pData, const XML_Char* pText, int pLength) {
  auto& s = *static_cast<TState*>(pData);
  s.Touch();
  if (s.fText == TText::None) return;
  // Only watched text counts toward the limit; an element over it stops the parse.
  if (s.fBuffer.size() + static_cast<std::size_t>(pLength) > TMultiStatusParser::kMaxTextSize)
    return s.Refuse("text too long");
  s.fBuffer.append(pText, static_cast<std::size_t>(pLength));
}

void XMLCALL on_doctype(void* pData, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  // A document type declaration stops the parse, as does an entity declaration below.
  static_cast<TState*>(pData)->Refuse("document type declarations are not accepted");
}

void XMLCALL on_entity(void* pData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*) {
  static_cast<TState*>(pData)->Refuse("entity declarations are not accepted");
}

}  // namespace

TMultiStatusParser::TMultiStatusParser(TOnEntry pOnEntry) : fState(std::make_unique<TState>()) {
  // Without a callback, entries are collected in fEntries and every entry is accepted.
  fState->fOnEntry = pOnEntry ? std::move(pOnEntry) : [this](TDavEntry& pEntry) {
    fEntries.push_back(std::move(pEntry));
    return true;
  };
  fState->fParser = XML_ParserCreateNS(nullptr, ' ');
  if (!fState->fParser) {
    // fState->fError stays null, and the non-empty fError makes Parse return before any handler
    // could use it.
    fError = "out of memory";
    return;
  }
  fState->fError = &fError;
  XML_SetUserData(fState->fParser, fState.get());
  XML_SetElementHandler(fState->fParser, on_start, on_end);
  XML_SetCharacterDataHandler(fState->fParser, on_text);
  XML_SetStartDoctypeDeclHandler(fState->fParser, on_doctype);
  XML_SetEntityDeclHandler(fState->fParser, on_entity);
  // Parameter entities are never parsed.
  XML_SetParamEntityParsing(fState->fParser, XML_PARAM_ENTITY_PARSING_NEVER);
}

TMultiStatusParser::~TMultiStatusParser() {
  if (fState->fParser) XML_ParserFree(fState->fParser);
}

bool TMultiStatusParser::Parse(std::string_view pData, bool pFinal) {
  // Once an error is set, every later call fails at once.
  if (!fError.empty()) return false;
  // Small pieces, so that a single token that never ends is caught after kMaxTokenSize bytes
  // instead of being buffered whole.
  constexpr std::size_t kPiece = 64u << 10;
  do {
    std::string_view piece = pData.substr(0, kPiece);
    pData.remove_prefix(piece.size());
    // fFed counts every byte handed to expat, so it can be compared with the byte index of the
    // last event.
    fFed += piece.size();
    // Only the last piece of the final call is marked final. Finish passes no data, and the
    // do-while still runs once, so expat sees the end.
    const bool last = pFinal && pData.empty();
    if (XML_Parse(fState->fParser, piece.data(), static_cast<int>(piece.size()), last) !=
        XML_STATUS_OK) {
      // A reason set by a handler is kept in preference to expat's generic error.
      if (fError.empty()) fError = XML_ErrorString(XML_GetErrorCode(fState->fParser));
      return false;
    }
    if (!fError.empty()) return false;
    // Bytes fed after the last event belong to an unfinished token; for example, 200 KiB fed with
    // the last event at 10 KiB means 190 KiB in one token. The max with 0 covers a negative index
    // from expat.
    if (fFed - static_cast<std::uint64_t>(std::max<XML_Index>(fState->fLastEvent, 0)) >
        kMaxTokenSize) {
      fError = "token too long";
      return false;
    }
  } while (!pData.empty());
  return true;
}

bool TMultiStatusParser::Feed(std::string_view pData) {
  // Empty input only reports the current state.
  if (pData.empty()) return fError.empty();
  return Parse(pData, false);
}

bool TMultiStatusParser::Finish() { return Parse({}, true); }

sysutils::TQorFileTime TMultiStatusParser::ParseHttpDate(std::string_view pText) {
  static const std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  pText = trim(pText);
  // The expected form is "Www, DD Mon YYYY hh:mm:ss GMT". The weekday is not checked, and parsing
  // starts after the first ", ".
  auto comma = pText.find(", ");
  if (comma == std::string_view::npos) return {};
  std::size_t at = comma + 2;
  int day, year, hour, minute, second;
  if (!digits(pText, at, 2, day) || !expect(pText, at, ' ')) return {};
  // The 3-letter month name and the blank after it must both fit.
  if (at + 4 > pText.size()) return {};
  int month = 0;
  for (std::size_t i = 0; i < months.size(); ++i)
    if (pText.substr(at, 3) == months[i]) month = static_cast<int>(i) + 1;
  at += 3;
  if (!month || !expect(pText, at, ' ') || !digits(pText, at, 4, year) || !expect(pText, at, ' ') ||
      !digits(pText, at, 2, hour) || !expect(pText, at, ':') || !digits(pText, at, 2, minute) ||
      !expect(pText, at, ':') || !digits(pText, at, 2, second))
    return {};
  // Only "GMT" is accepted, so "+0000" gives an empty time.
  if (trim(pText.substr(at)) != "GMT") return {};
  return file_time(year, month, day, hour, minute, second, 0);
}

// The expected form is "YYYY-MM-DDThh:mm:ss[.frac](Z|±hh:mm)", with 't' or a blank also allowed as
// the separator.
sysutils::TQorFileTime TMultiStatusParser::ParseIsoDate(std::string_view pText) {
  pText = trim(pText);
  std::size_t at = 0;
  int year, month, day, hour, minute, second;
  if (!digits(pText, at, 4, year) || !expect(pText, at, '-') || !digits(pText, at, 2, month) ||
      !expect(pText, at, '-') || !digits(pText, at, 2, day) || at >= pText.size() ||
      (pText[at] != 'T' && pText[at] != 't' && pText[at] != ' '))
    return {};
  ++at;
  if (!digits(pText, at, 2, hour) || !expect(pText, at, ':') || !digits(pText, at, 2, minute) ||
      !expect(pText, at, ':') || !digits(pText, at, 2, second))
    return {};
  // Fraction digits are skipped, not rounded.
  if (at < pText.size() && pText[at] == '.') {
    ++at;
    while (at < pText.size() && std::isdigit(static_cast<unsigned char>(pText[at]))) ++at;
  }
  std::int64_t offset = 0;
  std::string_view zone = pText.substr(at);
  if (zone == "Z" || zone == "z") {
    offset = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    std::size_t z = 1;
    int oh, om;
    if (!digits(zone, z, 2, oh) || !expect(zone, z, ':') || !digits(zone, z, 2, om)) return {};
    offset = (oh * 3600 + om * 60) * (zone[0] == '-' ? -1 : 1);
  } else {
    return {};
  }
  return file_time(year, month, day, hour, minute, second, offset);
}

}  // namespace qor::enumerators
