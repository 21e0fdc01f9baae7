#pragma once
// Where a WebDAV root lives: an "http://" or "https://" URL, or the UNC forms that name a
// WebDAV server ("\\host@SSL@port\path", "\\host\DavWWWRoot\path"; "/" works as well as "\").
// Paths are kept percent-encoded for requests and decoded for display.
#include <string>
#include <string_view>
#include <vector>

namespace qor::enumerators {

struct TWebDavLocation {
  bool fSecure = false;
  std::string fHost;          // "[::1]" keeps its brackets
  int fPort = 0;              // 0: the scheme's default
  std::string fPath;          // percent-encoded, starts with "/"
  bool fHasUserInfo = false;  // the URL carried "user:password@"

  // False when the text is neither an http(s) URL nor a WebDAV UNC form, or when its host
  // or port is malformed.
  static bool Parse(const std::string& pText, TWebDavLocation& pLocation);

  // "http://host[:port]", no user information.
  std::string Origin() const;
  // Origin and the encoded path, for requests.
  std::string Url() const { return Origin() + fPath; }
  // Origin and the decoded path, for rows and messages.
  std::string DisplayPath() const;
  // The port a connection goes to.
  int EffectivePort() const { return fPort != 0 ? fPort : (fSecure ? 443 : 80); }
  // Same scheme, host (any case) and port.
  bool SameOrigin(const TWebDavLocation& pOther) const;
};

// The decoded segments of a path, as the server means it: query and fragment cut off, empty
// and "." segments dropped, ".." removing the segment before it ("/a//b/./c/../d%20e?q" is
// {"a", "b", "d e"}).
std::vector<std::string> PathSegments(std::string_view pPath);
// The same path spelt one way: "/" and the segments encoded as PercentEncodeSegment does, a
// trailing "/" kept (also after a dot segment).
std::string NormalisePath(std::string_view pPath);
// The encoded path that an href of an answer to a request for pRequestPath names: an absolute
// URL, an absolute path or a path relative to the request. False for an href on another
// scheme, host or port, or with user information.
bool HrefPath(const std::string& pHref, const TWebDavLocation& pRoot, std::string_view pRequestPath,
              std::string& pPath);

// "%41" becomes "A"; a "%" without two hexadecimal digits stays as it is.
std::string PercentDecode(std::string_view pText);
// Encodes every byte that may not stand in a URL path; "/" and valid "%XX" escapes are kept.
std::string PercentEncodePath(std::string_view pText);
// Encodes one path segment ("/" and "%" encoded too).
std::string PercentEncodeSegment(std::string_view pText);

}  // namespace qor::enumerators
