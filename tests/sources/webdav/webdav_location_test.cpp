#include "sources/webdav/webdav_location.hpp"

#include <gtest/gtest.h>

namespace qor::enumerators {
namespace {

struct LocationCase {
  const char* input;
  const char* url;  // "" when the text is no WebDAV location
  const char* display;
};

TEST(WebDavLocation, UrlsAndUncFormsBecomeRequestAndDisplayUrls) {
  const LocationCase cases[] = {
      {"http://server/dir", "http://server/dir", "http://server/dir"},
      {"HTTPS://server:443/", "https://server/", "https://server/"},
      {"http://server:8080", "http://server:8080/", "http://server:8080/"},
      {"http://server/my dir/a%20b?x=1#f", "http://server/my%20dir/a%20b",
       "http://server/my dir/a b"},
      {"http://[::1]:81/x", "http://[::1]:81/x", "http://[::1]:81/x"},
      {"\\\\server@SSL\\folder", "https://server/folder/", "https://server/folder/"},
      {"\\\\server@8080\\DavWWWRoot\\", "http://server:8080/", "http://server:8080/"},
      {"\\\\server@SSL@8443\\a b\\c", "https://server:8443/a%20b/c/", "https://server:8443/a b/c/"},
      {"//server/davwwwroot/x", "http://server/x/", "http://server/x/"},
      {"\\\\fe80--1.ipv6-literal.net@SSL\\x", "https://[fe80::1]/x/", "https://[fe80::1]/x/"},
      // Not WebDAV, or malformed.
      {"\\\\server\\share", "", ""},
      {"/home/user", "", ""},
      {"ftp://server/", "", ""},
      {"http://", "", ""},
      {"http://server:0/", "", ""},
      {"http://server:99999/", "", ""},
      {"http://bad host/", "", ""},
      {"http://ser\r\nver/", "", ""},
      {"\\\\server@NOPE\\x", "", ""},
  };
  for (const auto& c : cases) {
    TWebDavLocation location;
    const bool parsed = TWebDavLocation::Parse(c.input, location);
    EXPECT_EQ(parsed, *c.url != 0) << c.input;
    if (!parsed) continue;
    EXPECT_EQ(location.Url(), c.url) << c.input;
    EXPECT_EQ(location.DisplayPath(), c.display) << c.input;
  }
}

TEST(WebDavLocation, UserInformationIsNoticedAndNeverShown) {
  TWebDavLocation location;
  ASSERT_TRUE(TWebDavLocation::Parse("https://user:secret@server/dir/", location));
  EXPECT_TRUE(location.fHasUserInfo);
  EXPECT_EQ(location.DisplayPath(), "https://server/dir/");
  EXPECT_EQ(location.Url().find("secret"), std::string::npos);
}

TEST(WebDavLocation, PercentCodingRoundTrips) {
  EXPECT_EQ(PercentDecode("a%20b%2"), "a b%2");
  EXPECT_EQ(PercentEncodePath("/a b/%41%zz"), "/a%20b/%41%25zz");
  EXPECT_EQ(PercentEncodeSegment("a/b%"), "a%2Fb%25");
  EXPECT_EQ(PercentDecode(PercentEncodeSegment("\xC3\xA4 #?")), "\xC3\xA4 #?");
}

TEST(WebDavLocation, PathsAreComparedByWhatTheyMean) {
  using Segments = std::vector<std::string>;
  EXPECT_EQ(PathSegments("/a//b/./c/../d%20e?q=/x#f"), (Segments{"a", "b", "d e"}));
  EXPECT_EQ(PathSegments("/../%2e%2E/a%2Fb/"), (Segments{"a/b"}));
  EXPECT_EQ(PathSegments("/"), Segments{});
  EXPECT_EQ(NormalisePath("//dav/./x/../with%20sp%61ce"), "/dav/with%20space");
  EXPECT_EQ(NormalisePath("/dav/sub/.."), "/dav/");
  EXPECT_EQ(NormalisePath(""), "/");

  TWebDavLocation root;
  ASSERT_TRUE(TWebDavLocation::Parse("http://Host:8080/dav/", root));
  struct Case {
    const char* href;
    const char* path;  // nullptr: another place
  } cases[] = {
      {"/dav/a.txt", "/dav/a.txt"},
      {"http://host:8080/dav/a.txt", "/dav/a.txt"},
      {"HTTP://HOST:8080/dav/a%20b", "/dav/a%20b"},
      {"a.txt", "/dav/a.txt"},
      {"http://host/dav/a.txt", nullptr},
      {"https://host:8080/dav/a.txt", nullptr},
      {"http://other:8080/dav/a.txt", nullptr},
      {"http://user:pw@host:8080/dav/a.txt", nullptr},
      {"//host:8080/dav/a.txt", nullptr},
  };
  for (const auto& c : cases) {
    std::string path;
    EXPECT_EQ(HrefPath(c.href, root, "/dav/", path), c.path != nullptr) << c.href;
    if (c.path) EXPECT_EQ(path, c.path) << c.href;
  }
}

}  // namespace
}  // namespace qor::enumerators
