// libFuzzer target for the WebDAV multistatus parser: the input is a PROPFIND answer, fed
// whole and then again in pieces of a size taken from its first byte. The parser must refuse
// or accept without a crash, and both feeds must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sources/webdav/multistatus_parser.hpp"

namespace {

struct TOutcome {
  bool fOk;
  std::size_t fEntries;
};

TOutcome parse(std::string_view pText, std::size_t pPiece) {
  qor::enumerators::TMultiStatusParser parser;
  bool ok = true;
  for (std::size_t at = 0; ok && at < pText.size(); at += pPiece) ok = parser.Feed(pText.substr(at, pPiece));
  ok = ok && parser.Finish();
  for (const auto& entry : parser.Entries())
    if (entry.fHref.size() > qor::enumerators::TMultiStatusParser::kMaxTextSize) std::abort();
  return {ok, parser.Entries().size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize) {
  if (pSize == 0) return 0;
  const std::size_t piece = 1 + pData[0] % 64;
  std::string_view text(reinterpret_cast<const char*>(pData) + 1, pSize - 1);
  TOutcome whole = parse(text, text.size() + 1);
  TOutcome pieces = parse(text, piece);
  // Longer inputs may meet the token cap at different points of the two feeds.
  if (text.size() < qor::enumerators::TMultiStatusParser::kMaxTokenSize &&
      (whole.fOk != pieces.fOk || (whole.fOk && whole.fEntries != pieces.fEntries)))
    std::abort();
  return 0;
}
