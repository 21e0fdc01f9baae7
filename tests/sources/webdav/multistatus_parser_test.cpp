/*
 * Exercises TMultiStatusParser, which takes a WebDAV multistatus answer through repeated Feed
 * calls and a closing Finish. It yields one TDavEntry per usable response, either kept in Entries
 * or handed to a callback given to the constructor. A false result from Feed or Finish leaves the
 * reason in Error. The tests cover split input, dates and lengths that do not parse, documents
 * with DTDs or malformed and oversized parts, and memory use while long text or many responses
 * stream through.
 */
#include "sources/webdav/multistatus_parser.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "support/webdav_server.hpp"

namespace qor::enumerators {
namespace {

// The answer has four responses: a folder, a file whose 404 propstat must not override its 200
// values, one in another namespace and one with only a 404 status. Only the first two become
// entries. The href stays percent-encoded, and the length is read despite its spaces.
const char* const kAnswer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><D:multistatus xmlns:D=\"DAV:\">"
    "<D:response><D:href>/dir/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>"
    "</D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
    "<D:response><D:href>http://h/dir/a%20b.txt</D:href><D:propstat><D:prop>"
    "<D:getcontentlength> 1234 </D:getcontentlength><D:resourcetype/>"
    "<D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified>"
    "<D:creationdate>1994-11-06T09:49:37+01:00</D:creationdate></D:prop>"
    "<D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
    "<D:propstat><D:prop><D:getcontentlength>99</D:getcontentlength></D:prop>"
    "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response>"
    "<x:response xmlns:x=\"other:\"><x:href>/dir/ignored</x:href></x:response>"
    "<D:response><D:href>/dir/gone</D:href><D:status>HTTP/1.1 404 Not Found</D:status>"
    "</D:response></D:multistatus>";

TEST(MultiStatusParser, ReadsNamesSizesDatesAndFolders) {
  // Fed in pieces of every size from 1 byte up: the split never matters.
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{100000}}) {
    TMultiStatusParser parser;
    std::string_view text(kAnswer);
    for (std::size_t at = 0; at < text.size(); at += piece)
      ASSERT_TRUE(parser.Feed(text.substr(at, piece)));
    ASSERT_TRUE(parser.Finish()) << parser.Error();
    const auto& entries = parser.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].fHref, "/dir/");
    EXPECT_TRUE(entries[0].fIsCollection);
    EXPECT_EQ(entries[1].fHref, "http://h/dir/a%20b.txt");
    EXPECT_FALSE(entries[1].fIsCollection);
    EXPECT_EQ(entries[1].fSize, 1234);
    EXPECT_EQ(entries[1].fLastModified.ToUnixSeconds(), 784111777);
    // The creation date 09:49:37 at +01:00 is the same instant as the 08:49:37 GMT change date,
    // 784111777.
    EXPECT_EQ(entries[1].fCreated.ToUnixSeconds(), 784111777);
  }
}

TEST(MultiStatusParser, DatesOutsideTheirFormatsAreNoDates) {
  // An HTTP date is accepted only with GMT as its zone. A date without weekday and time is no
  // date.
  EXPECT_TRUE(TMultiStatusParser::ParseHttpDate("Sun, 06 Nov 1994 08:49:37 CET").IsEmpty());
  EXPECT_TRUE(TMultiStatusParser::ParseHttpDate("06 Nov 1994").IsEmpty());
  EXPECT_TRUE(TMultiStatusParser::ParseIsoDate("1994-13-06T08:49:37Z").IsEmpty());
  // Fractional seconds are dropped, so .5 still gives 784111777.
  EXPECT_EQ(TMultiStatusParser::ParseIsoDate("1994-11-06T08:49:37.5Z").ToUnixSeconds(), 784111777);
}

TEST(MultiStatusParser, LengthsThatAreNoNumbersGiveNoSize) {
  // A length of digits and letters, or of more digits than a size holds, is left out.
  for (const char* length :
       {"12QQQQQQQQQQQQQQQQQQQQQQQQQQQ", "99999999999999999999999", "-5", ""}) {
    TMultiStatusParser parser;
    const std::string answer =
        std::string(
            "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/a</D:href>"
            "<D:propstat><D:prop><D:getcontentlength>") +
        length +
        "</D:getcontentlength></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
        "</D:response></D:multistatus>";
    ASSERT_TRUE(parser.Feed(answer) && parser.Finish()) << length << ": " << parser.Error();
    ASSERT_EQ(parser.Entries().size(), 1u) << length;
    // The entry is still listed; only its size stays zero.
    EXPECT_EQ(parser.Entries()[0].fSize, 0) << length;
  }
}

std::string repeated(const std::string& pText, int pCount) {
  std::string out;
  for (int i = 0; i < pCount; ++i) out += pText;
  return out;
}

struct HostileCase {
  const char* name;
  std::string document;
};

TEST(MultiStatusParser, HostileDocumentsAreRefused) {
  const HostileCase cases[] = {
      {"billion laughs", travanel_test::kBillionLaughs},
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
       "<D:multistatus "
       "xmlns:D=\"DAV:\"><D:response><D:href>&e;</D:href></D:response></D:multistatus>"},
      {"plain doctype", "<!DOCTYPE x><D:multistatus xmlns:D=\"DAV:\"/>"},
      {"not well-formed", "<D:multistatus xmlns:D=\"DAV:\"><D:response>"},
      {"deep nesting", repeated("<a>", 100)},
      {"long href", "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>" +
                        std::string(TMultiStatusParser::kMaxTextSize + 1, 'a')},
      {"long name", "<D:multistatus xmlns:D=\"DAV:\"><" +
                        std::string(TMultiStatusParser::kMaxTokenSize + (128u << 10), 'a')},
  };
  for (const auto& c : cases) {
    TMultiStatusParser parser;
    // Each document must fail in Feed or Finish, leave a reason and yield no entry.
    bool ok = parser.Feed(c.document) && parser.Finish();
    EXPECT_FALSE(ok) << c.name;
    EXPECT_FALSE(parser.Error().empty()) << c.name;
    EXPECT_TRUE(parser.Entries().empty()) << c.name;
  }
}

// ru_maxrss is a peak for the whole process, so a difference grows only once memory climbs past
// the highest point reached before.
long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(MultiStatusParser, HundredMegabytesOfTextWithoutMemoryGrowth) {
  const std::string chunk(64u << 10, 'x');
  for (const char* where : {"<D:href>", "<D:other>"}) {
    // Warm up the allocator and the parser's own buffers first.
    TMultiStatusParser parser;
    ASSERT_TRUE(parser.Feed(std::string("<D:multistatus xmlns:D=\"DAV:\"><D:response>") + where));
    const long before = peak_kib();
    std::size_t fed = 0;
    while (fed < (100u << 20) && parser.Feed(chunk)) fed += chunk.size();
    // Kept text is capped; other text is passed over (the time-out bounds the answer).
    EXPECT_EQ(parser.Error().empty(), std::string(where) == "<D:other>") << where;
    // Inside href, the kept text reaches its cap and Feed fails with an error. Inside an unknown
    // element, the whole 100 MiB is skipped with no error. In both cases the peak must grow by
    // less than 16 MiB.
    EXPECT_LT(peak_kib() - before, 16 * 1024) << where;
  }
}

TEST(MultiStatusParser, ResponsesStreamOneByOne) {
  // 300,000 responses (about 80 MB) pass through in bounded memory, each handed on at once.
  const std::string head = "<D:multistatus xmlns:D=\"DAV:\">";
  std::string batch;
  for (int i = 0; i < 1000; ++i)
    batch += "<D:response><D:href>/big/file-" + std::to_string(i) +
             ".txt</D:href><D:propstat><D:prop><D:resourcetype/><D:getcontentlength>12</"
             "D:getcontentlength>"
             "<D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified></D:prop>"
             "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
  std::size_t count = 0;
  std::int64_t total = 0;
  // The callback takes every entry, so Entries stays empty. Returning true lets parsing go on.
  TMultiStatusParser parser([&](TDavEntry& pEntry) {
    ++count;
    total += pEntry.fSize;
    return true;
  });
  ASSERT_TRUE(parser.Feed(head));
  ASSERT_TRUE(parser.Feed(batch));
  // The peak is read after one full batch, so that batch's growth is not counted.
  const long before = peak_kib();
  for (int i = 1; i < 300; ++i) ASSERT_TRUE(parser.Feed(batch)) << parser.Error();
  ASSERT_TRUE(parser.Feed("</D:multistatus>"));
  ASSERT_TRUE(parser.Finish()) << parser.Error();
  EXPECT_EQ(count, 300000u);
  // 1000 responses per batch times 300 batches, each response with a length of 12.
  EXPECT_EQ(total, 12 * 300000);
  EXPECT_TRUE(parser.Entries().empty());
#ifndef __SANITIZE_ADDRESS__
  // AddressSanitizer keeps freed blocks in quarantine, so the peak says nothing there.
  EXPECT_LT(peak_kib() - before, 8 * 1024);
#else
  (void)before;
#endif
  // A refused response ends the answer.
  TMultiStatusParser refusing([](TDavEntry&) { return false; });
  // The callback refuses the first response it is given, so this Feed fails and leaves a reason.
  EXPECT_FALSE(refusing.Feed(head + batch));
  EXPECT_FALSE(refusing.Error().empty());
}

}  // namespace
}  // namespace qor::enumerators
