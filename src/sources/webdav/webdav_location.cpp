#include "sources/webdav/webdav_location.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace qor::enumerators {
namespace {

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

bool starts_with_text(std::string_view pText, std::string_view pPrefix) {
  return pText.size() >= pPrefix.size() && same_text(pText.substr(0, pPrefix.size()), pPrefix);
}

// -1 marks a byte that is not a hexadecimal digit; callers test for >= 0.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_unreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool is_path_char(unsigned char c) {
  return is_unreserved(c) || c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' ||
         c == ')' || c == '*' || c == '+' || c == ',' || c == ';' || c == '=' || c == ':' ||
         c == '@';
}

// The high four bits, then the low four: a space (0x20) becomes "%20".
void append_escape(std::string& pOut, unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  pOut += '%';
  pOut += digits[c >> 4];
  pOut += digits[c & 15];
}

// A host name or IPv4 address, or a bracketed IPv6 literal. Nothing else may reach a request.
bool valid_host(std::string_view pHost) {
  if (pHost.empty() || pHost.size() > 255) return false;
  if (pHost.front() == '[') {
    // "[::]" is the shortest literal accepted. Only hexadecimal digits, ':' and '.' may stand
    // inside the brackets.
    if (pHost.size() < 4 || pHost.back() != ']') return false;
    return std::all_of(pHost.begin() + 1, pHost.end() - 1, [](char c) {
      return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
    });
  }
  return std::all_of(pHost.begin(), pHost.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
  });
}

bool parse_port(std::string_view pText, int& pPort) {
  // Five digits at most keep the int from overflowing. Leading zeros pass ("08080" is 8080); 0 is
  // refused.
  if (pText.empty() || pText.size() > 5) return false;
  int port = 0;
  for (char c : pText) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return false;
  pPort = port;
  return true;
}

bool parse_url(const std::string& pText, TWebDavLocation& pLocation) {
  std::size_t scheme_end;
  if (starts_with_text(pText, "http://")) {
    pLocation.fSecure = false;
    scheme_end = 7;
  } else if (starts_with_text(pText, "https://")) {
    pLocation.fSecure = true;
    scheme_end = 8;
  } else {
    return false;
  }
  std::size_t authority_end = pText.find_first_of("/?#", scheme_end);
  if (authority_end == std::string::npos) authority_end = pText.size();
  std::string_view authority(pText.data() + scheme_end, authority_end - scheme_end);
  // rfind takes the last '@', so an "@" in a password still counts as user information. Parse
  // succeeds with the flag set; refusing is left to the callers.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    pLocation.fHasUserInfo = true;
    authority.remove_prefix(at + 1);
  }
  // A colon counts as the port separator only when no ']' follows it: "[::1]" keeps all its
  // colons, while "[::1]:8080" splits at the last one.
  std::size_t port_colon = authority.rfind(':');
  if (port_colon != std::string_view::npos &&
      authority.find(']', port_colon) == std::string_view::npos) {
    if (!parse_port(authority.substr(port_colon + 1), pLocation.fPort)) return false;
    authority = authority.substr(0, port_colon);
  }
  if (!valid_host(authority)) return false;
  pLocation.fHost = std::string(authority);
  std::size_t path_end = pText.find_first_of("?#", authority_end);
  std::string path = pText.substr(
      authority_end, path_end == std::string::npos ? std::string::npos : path_end - authority_end);
  pLocation.fPath = NormalisePath(path);
  if (pLocation.fPort == (pLocation.fSecure ? 443 : 80)) pLocation.fPort = 0;
  return true;
}

// "\\host@SSL@8443\folder" and "\\host\DavWWWRoot\folder" (either delimiter).
bool parse_unc(const std::string& pText, TWebDavLocation& pLocation) {
  std::string text = pText;
  std::replace(text.begin(), text.end(), '\\', '/');
  // A UNC name needs "//" and then a server name: "///x" and "//" are refused.
  if (text.size() < 3 || text.compare(0, 2, "//") != 0 || text[2] == '/') return false;
  std::size_t host_end = text.find('/', 2);
  std::string server =
      text.substr(2, host_end == std::string::npos ? std::string::npos : host_end - 2);
  std::vector<std::string> segments;
  if (host_end != std::string::npos) {
    std::size_t start = host_end + 1;
    // The <= lets the loop read the text after the last '/' as well. ".." never climbs above the
    // server's root.
    while (start <= text.size()) {
      std::size_t end = text.find('/', start);
      if (end == std::string::npos) end = text.size();
      std::string segment = text.substr(start, end - start);
      if (segment == "..") {
        if (!segments.empty()) segments.pop_back();
      } else if (!segment.empty() && segment != ".") {
        segments.push_back(std::move(segment));
      }
      start = end + 1;
    }
  }
  bool webdav = false;
  std::size_t at = server.find('@');
  std::string host = server.substr(0, at);
  // Each '@' part after the host must be "SSL" or a port, or the text is refused: "host@SSL@8443"
  // is secure on port 8443. Any such part marks the name as WebDAV.
  while (at != std::string::npos) {
    std::size_t next = server.find('@', at + 1);
    std::string part =
        server.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    if (same_text(part, "SSL")) {
      pLocation.fSecure = true;
    } else if (!parse_port(part, pLocation.fPort)) {
      return false;
    }
    webdav = true;
    at = next;
  }
  if (!segments.empty() && same_text(segments.front(), "DavWWWRoot")) {
    segments.erase(segments.begin());
    webdav = true;
  }
  // Without "@" parts or a leading DavWWWRoot, a UNC name names a file share, not a WebDAV server.
  if (!webdav) return false;
  // An IPv6 literal in a UNC name: "fe80--1.ipv6-literal.net".
  const std::string_view ipv6_suffix = ".ipv6-literal.net";
  if (host.size() > ipv6_suffix.size() &&
      same_text(std::string_view(host).substr(host.size() - ipv6_suffix.size()), ipv6_suffix)) {
    host.resize(host.size() - ipv6_suffix.size());
    // The dashes become colons inside brackets, giving "[fe80::1]".
    std::replace(host.begin(), host.end(), '-', ':');
    host = "[" + host + "]";
  }
  if (!valid_host(host)) return false;
  pLocation.fHost = host;
  std::string path = "/";
  // UNC segments are raw names, so each is encoded. The path always ends with "/": a UNC root is
  // taken as a folder.
  for (const auto& segment : segments) path += PercentEncodeSegment(segment) + "/";
  pLocation.fPath = path;
  if (pLocation.fPort == (pLocation.fSecure ? 443 : 80)) pLocation.fPort = 0;
  return true;
}

}  // namespace

bool TWebDavLocation::Parse(const std::string& pText, TWebDavLocation& pLocation) {
  TWebDavLocation location;
  // parse_url may set fSecure, fPort or fHasUserInfo before it fails, so the UNC attempt starts
  // from a cleared location. pLocation is written only on success.
  if (!parse_url(pText, location) && !parse_unc(pText, (location = TWebDavLocation{})))
    return false;
  pLocation = location;
  return true;
}

std::string TWebDavLocation::Origin() const {
  std::string origin = fSecure ? "https://" : "http://";
  origin += fHost;
  if (fPort != 0) origin += ":" + std::to_string(fPort);
  return origin;
}

std::string TWebDavLocation::DisplayPath() const { return Origin() + PercentDecode(fPath); }

bool TWebDavLocation::SameOrigin(const TWebDavLocation& pOther) const {
  // The effective ports are compared, so port 0 and 443 match on https.
  return fSecure == pOther.fSecure && EffectivePort() == pOther.EffectivePort() &&
         same_text(fHost, pOther.fHost);
}

std::vector<std::string> PathSegments(std::string_view pPath) {
  pPath = pPath.substr(0, pPath.find_first_of("?#"));
  std::vector<std::string> segments;
  while (!pPath.empty()) {
    // Without a '/', min yields the rest of the text as the last segment. The leading "/" gives an
    // empty segment, which is skipped.
    const std::size_t end = std::min(pPath.find('/'), pPath.size());
    std::string segment = PercentDecode(pPath.substr(0, end));
    pPath.remove_prefix(std::min(end + 1, pPath.size()));
    // Decoding comes first, so "%2E%2E" counts as "..", and "a%2Fb" stays one segment, "a/b".
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(std::move(segment));
  }
  return segments;
}

// "/a/b" gives segments {a, b}, then "/a/b/"; its tail "b" is neither empty nor a dot segment, so
// the result is "/a/b". "/a/b/" and "/a/b/.." keep their trailing slash.
std::string NormalisePath(std::string_view pPath) {
  std::string path = "/";
  for (const auto& segment : PathSegments(pPath)) path += PercentEncodeSegment(segment) + "/";
  pPath = pPath.substr(0, pPath.find_first_of("?#"));
  const std::size_t last = pPath.rfind('/');
  const std::string tail =
      PercentDecode(last == std::string_view::npos ? pPath : pPath.substr(last + 1));
  // "/a/b" names a file or a folder: only a trailing "/" or dot segment says it is a folder.
  if (path.size() > 1 && !tail.empty() && tail != "." && tail != "..") path.pop_back();
  return path;
}

bool HrefPath(const std::string& pHref, const TWebDavLocation& pRoot, std::string_view pRequestPath,
              std::string& pPath) {
  if (starts_with_text(pHref, "http://") || starts_with_text(pHref, "https://")) {
    TWebDavLocation target;
    // An absolute URL must share the root's origin and carry no user information. Its path comes
    // back normalised by parse_url.
    if (!parse_url(pHref, target) || target.fHasUserInfo || !target.SameOrigin(pRoot)) return false;
    pPath = target.fPath;
  } else if (pHref.starts_with("//")) {
    return false;  // another authority, scheme left out
  } else if (pHref.starts_with("/")) {
    // An absolute path is taken as sent, not normalised; callers compare hrefs through
    // PathSegments.
    pPath = pHref;
  } else {
    // Relative to the folder the request named.
    std::string_view base = pRequestPath.substr(0, pRequestPath.rfind('/') + 1);
    pPath = std::string(base) + pHref;
  }
  return true;
}

std::string PercentDecode(std::string_view pText) {
  std::string out;
  out.reserve(pText.size());
  for (std::size_t i = 0; i < pText.size(); ++i) {
    // Both digits must exist, so a trailing "%4" stays as it is.
    if (pText[i] == '%' && i + 2 < pText.size() && hex_value(pText[i + 1]) >= 0 &&
        hex_value(pText[i + 2]) >= 0) {
      // The decoded byte may be any value, '/' and '\0' included.
      out += static_cast<char>(hex_value(pText[i + 1]) * 16 + hex_value(pText[i + 2]));
      i += 2;
    } else {
      out += pText[i];
    }
  }
  return out;
}

std::string PercentEncodePath(std::string_view pText) {
  std::string out;
  out.reserve(pText.size());
  for (std::size_t i = 0; i < pText.size(); ++i) {
    auto c = static_cast<unsigned char>(pText[i]);
    // Valid escapes pass unchanged, so an already encoded path is not encoded twice; a "%" without
    // two hexadecimal digits becomes "%25".
    bool escape = c == '%' && i + 2 < pText.size() && hex_value(pText[i + 1]) >= 0 &&
                  hex_value(pText[i + 2]) >= 0;
    if (c == '/' || escape || is_path_char(c))
      out += static_cast<char>(c);
    else
      append_escape(out, c);
  }
  return out;
}

std::string PercentEncodeSegment(std::string_view pText) {
  std::string out;
  for (unsigned char c : pText) {
    // '/' and '%' are not path characters here, so a name containing "/" stays a single segment
    // ("%2F").
    if (is_path_char(c))
      out += static_cast<char>(c);
    else
      append_escape(out, c);
  }
  return out;
}

}  // namespace qor::enumerators
