#include "sysutils/connection_uri.hpp"

#include <algorithm>

namespace qor::sysutils {

namespace {

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};

// Where a password sits inside the URI: [begin, end) byte offsets.
struct TRange {
  std::size_t begin;
  std::size_t end;
};

int hex_value(char pChar) {
  if (pChar >= '0' && pChar <= '9') return pChar - '0';
  if (pChar >= 'a' && pChar <= 'f') return pChar - 'a' + 10;
  if (pChar >= 'A' && pChar <= 'F') return pChar - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view pText) {
  std::string out;
  for (std::size_t i = 0; i < pText.size(); ++i) {
    int high = -1, low = -1;
    if (pText[i] == '%' && i + 2 < pText.size()) {
      high = hex_value(pText[i + 1]);
      low = hex_value(pText[i + 2]);
    }
    if (high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += pText[i];
    }
  }
  return out;
}

// The password ranges, read as libpq reads a URI: the user part ends at the first "@"
// before any "/", the password follows its first ":"; parameters follow the first "?".
std::vector<TRange> password_ranges(std::string_view pURI) {
  std::vector<TRange> ranges;
  std::size_t start = 0;
  for (auto scheme : kSchemes)
    if (pURI.substr(0, scheme.size()) == scheme) start = scheme.size();
  if (start == 0) return ranges;
  const std::size_t slash = std::min(pURI.find('/', start), pURI.size());
  const std::size_t at = pURI.find('@', start);
  if (at != std::string_view::npos && at < slash) {
    const std::size_t colon = pURI.find(':', start);
    if (colon < at) ranges.push_back({colon + 1, at});
  }
  const std::size_t query = pURI.find('?', start);
  if (query == std::string_view::npos) return ranges;
  for (std::size_t pos = query + 1; pos <= pURI.size();) {
    std::size_t end = std::min(pURI.find('&', pos), pURI.size());
    std::string_view pair = pURI.substr(pos, end - pos);
    std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && percent_decoded(pair.substr(0, equals)) == "password")
      ranges.push_back({pos + equals + 1, end});
    pos = end + 1;
  }
  return ranges;
}

}  // namespace

bool IsConnectionURI(std::string_view pText) {
  return std::any_of(std::begin(kSchemes), std::end(kSchemes),
                     [pText](std::string_view s) { return pText.substr(0, s.size()) == s; });
}

std::vector<std::string> ConnectionURISecrets(std::string_view pURI) {
  std::vector<std::string> secrets;
  auto add = [&secrets](std::string pText) {
    if (!pText.empty() && std::find(secrets.begin(), secrets.end(), pText) == secrets.end())
      secrets.push_back(std::move(pText));
  };
  for (auto range : password_ranges(pURI)) {
    std::string_view raw = pURI.substr(range.begin, range.end - range.begin);
    add(std::string(raw));
    add(percent_decoded(raw));
  }
  return secrets;
}

std::string MaskConnectionURI(std::string_view pURI, std::string_view pMask) {
  std::string out;
  std::size_t pos = 0;
  for (auto range : password_ranges(pURI)) {
    out.append(pURI.substr(pos, range.begin - pos));
    if (range.end > range.begin) out.append(pMask);
    pos = range.end;
  }
  out.append(pURI.substr(pos));
  return out;
}

}  // namespace qor::sysutils
