#pragma once
// A small event reader over expat for the metadata parts of documents. Names arrive without
// their namespace prefix (the namespace URI is dropped). Entity declarations stop the parse,
// and external entities are never loaded, so a hostile part cannot expand or reach out.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor::properties {

using TXmlAttributes = std::vector<std::pair<std::string, std::string>>;

class TXmlHandler {
 public:
  virtual ~TXmlHandler() = default;
  // pDepth: 1 for the root element.
  virtual void OnStart(std::string_view pName, const TXmlAttributes& pAttributes, int pDepth) = 0;
  // pText: the element's own character data (children's text excluded).
  virtual void OnEnd(std::string_view pName, const std::string& pText, int pDepth) = 0;
};

// False when the text is no well-formed XML, declares entities or nests too deep; the
// handler may have seen part of it then.
bool ParseXml(std::string_view pText, TXmlHandler& pHandler);

}  // namespace qor::properties
