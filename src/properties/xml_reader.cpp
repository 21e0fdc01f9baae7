/*
 * Runs expat in namespace mode over a whole document and passes each element to a TXmlHandler,
 * with names stripped to their local part. A stack of text buffers, one per open element, supplies
 * both the depth and each element's own character data. An entity declaration or nesting deeper
 * than 64 stops the parser and marks the parse as failed.
 */
#include "properties/xml_reader.hpp"

#include <expat.h>

#include <climits>
#include <memory>

namespace qor::properties {

namespace {

// Metadata parts are flat; anything deeper is no such part.
constexpr int kMaxDepth = 64;
// Expat puts this byte between the namespace URI and the local name; it cannot occur in an XML
// name.
constexpr char kNamespaceSeparator = '\x01';

// Passed to every callback as user data; the size of fTexts is the current depth.
struct TParseState {
  XML_Parser fParser = nullptr;
  TXmlHandler* fHandler = nullptr;
  std::vector<std::string> fTexts;  // one per open element
  bool fFailed = false;
};

// Drops everything up to the URI separator, then anything before the last ':': "uri\x01creator"
// and "dc:creator" both give "creator".
std::string_view local_name(const XML_Char* pName) {
  std::string_view name(pName);
  auto sep = name.rfind(kNamespaceSeparator);
  if (sep != std::string_view::npos) name.remove_prefix(sep + 1);
  auto colon = name.rfind(':');
  if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name;
}

void stop(TParseState& pState) {
  pState.fFailed = true;
  // XML_FALSE makes the stop final, so XML_Parse returns an error status.
  XML_StopParser(pState.fParser, XML_FALSE);
}

void XMLCALL on_start(void* pData, const XML_Char* pName, const XML_Char** pAttributes) {
  auto& state = *static_cast<TParseState*>(pData);
  // The 65th nested element stops the parse before it is pushed, so its OnStart is never called.
  if (static_cast<int>(state.fTexts.size()) >= kMaxDepth) return stop(state);
  state.fTexts.emplace_back();
  TXmlAttributes attributes;
  // Expat passes attributes as name/value pairs ending in a null pointer.
  for (int i = 0; pAttributes[i] && pAttributes[i + 1]; i += 2)
    attributes.emplace_back(std::string(local_name(pAttributes[i])), pAttributes[i + 1]);
  state.fHandler->OnStart(local_name(pName), attributes, static_cast<int>(state.fTexts.size()));
}

void XMLCALL on_end(void* pData, const XML_Char* pName) {
  auto& state = *static_cast<TParseState*>(pData);
  if (state.fTexts.empty()) return;
  std::string text = std::move(state.fTexts.back());
  // Measured before the pop, so OnEnd receives the same depth that OnStart did.
  int depth = static_cast<int>(state.fTexts.size());
  state.fTexts.pop_back();
  state.fHandler->OnEnd(local_name(pName), text, depth);
}

void XMLCALL on_text(void* pData, const XML_Char* pText, int pLength) {
  auto& state = *static_cast<TParseState*>(pData);
  // Character data may arrive in several chunks; each goes only to the innermost element, so a
  // parent's text excludes its children's.
  if (!state.fTexts.empty() && pLength > 0) state.fTexts.back().append(pText, pLength);
}

void XMLCALL on_entity(void* pData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*) {
  // Any entity declaration, internal or external, ends the parse.
  stop(*static_cast<TParseState*>(pData));
}

struct TParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

bool ParseXml(std::string_view pText, TXmlHandler& pHandler) {
  // XML_Parse takes its length as an int.
  if (pText.size() > static_cast<std::size_t>(INT_MAX)) return false;
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, TParserFree> parser(
      XML_ParserCreateNS(nullptr, kNamespaceSeparator));
  if (!parser) return false;
  TParseState state;
  state.fParser = parser.get();
  state.fHandler = &pHandler;
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), on_start, on_end);
  XML_SetCharacterDataHandler(parser.get(), on_text);
  XML_SetEntityDeclHandler(parser.get(), on_entity);
  // The whole text is given as a single final chunk.
  auto status = XML_Parse(parser.get(), pText.data(), static_cast<int>(pText.size()), XML_TRUE);
  return status == XML_STATUS_OK && !state.fFailed;
}

}  // namespace qor::properties
