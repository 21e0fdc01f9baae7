#pragma once
// Reads the multistatus answer of a PROPFIND (names, sizes, dates, collection flag) as it
// arrives, with expat, and hands each response on as soon as it is complete: memory is
// bounded by one response, not by the answer, so folders of any size stream. The answer
// comes from outside: a document type declaration (and with it every entity definition) is
// refused, and each kept text and each single token are capped, whatever the server sends.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sysutils/file_time.hpp"

namespace qor::enumerators {

struct TDavEntry {
  std::string fHref;  // as sent: a percent-encoded path or an absolute URL
  bool fIsCollection = false;
  std::int64_t fSize = 0;
  sysutils::TQorFileTime fLastModified{};
  sysutils::TQorFileTime fCreated{};
};

class TMultiStatusParser {
 public:
  static constexpr std::size_t kMaxTextSize = 64u << 10;
  static constexpr std::size_t kMaxTokenSize = 1u << 20;
  static constexpr int kMaxDepth = 64;

  // Takes each response with a 2xx status, in document order; false refuses the answer.
  // Without one, the responses are kept in Entries().
  using TOnEntry = std::function<bool(TDavEntry&)>;
  explicit TMultiStatusParser(TOnEntry pOnEntry = {});
  ~TMultiStatusParser();
  TMultiStatusParser(const TMultiStatusParser&) = delete;
  TMultiStatusParser& operator=(const TMultiStatusParser&) = delete;

  // The next part of the document; false once it is refused (Error says why).
  bool Feed(std::string_view pData);
  // The end of the document; false when it is refused or incomplete.
  bool Finish();
  // The responses kept when no TOnEntry was given.
  const std::vector<TDavEntry>& Entries() const { return fEntries; }
  const std::string& Error() const { return fError; }

  // "Sun, 06 Nov 1994 08:49:37 GMT"; a zero time when the text is no such date.
  static sysutils::TQorFileTime ParseHttpDate(std::string_view pText);
  // "1994-11-06T08:49:37Z", with optional fraction and "+hh:mm" offset; zero when malformed.
  static sysutils::TQorFileTime ParseIsoDate(std::string_view pText);

  struct TState;

 private:
  bool Parse(std::string_view pData, bool pFinal);

  std::unique_ptr<TState> fState;
  std::vector<TDavEntry> fEntries;
  std::string fError;
  std::uint64_t fFed = 0;
};

}  // namespace qor::enumerators
