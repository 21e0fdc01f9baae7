// The WebDAV source against real servers on 127.0.0.1: rclone serving a folder made here, a
// server that never answers and one that answers with hostile XML.
#include "sources/webdav/webdav_enumerator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "enumerators/hierarchical_enumerator_factory.hpp"
#include "metadata/user.hpp"
#include "sources/sources.hpp"
#include "sources/webdav/webdav_storage_service.hpp"
#include "support/test_support.hpp"
#include "support/webdav_server.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

using travanel_test::TempDir;

// Each test gets a fresh temporary folder holding a 5-byte top.txt, a 3000-byte file in a folder
// whose name has a space, and an empty folder. Sources are registered so that the factory can
// claim the server URLs.
class WebDavEnumeratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sources::RegisterSources();
    fTmp.write("root/top.txt", "hello");
    fTmp.write("root/a dir/inner.bin", std::string(3000, 'x'));
    fTmp.mkdir("root/empty");
  }
  // The user is supplied through a static call, so it is cleared to keep one test's credentials
  // out of the next.
  void TearDown() override { metadata::TUser::ClearSuppliedUser(); }

  // "name size" or "name/" lines of a level and its sublevels, sorted.
  static std::vector<std::string> walk(
      const std::shared_ptr<IHierarchicalEnumerator>& pEnumerator) {
    // Walks depth first: a folder adds its own full path, which ends in a slash, then the lines of
    // its child level. Each level's result is sorted, so the order of the server's answer does not
    // matter.
    std::vector<std::string> lines;
    while (pEnumerator->Next()) {
      if (pEnumerator->IsFolder()) {
        lines.push_back(pEnumerator->GetFullPath());
        for (auto& line : walk(pEnumerator->GetChildHierarchicalEnumerator()))
          lines.push_back(line);
      } else {
        lines.push_back(pEnumerator->GetFullPath() + " " + std::to_string(pEnumerator->GetSize()));
      }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // Returns the error code of an EOSError thrown by the action, or 0 if the action completes; any
  // other exception passes on.
  static std::uint32_t error_of(const std::function<void()>& pAction) {
    try {
      pAction();
    } catch (const EOSError& e) {
      return e.error_code();
    }
    return 0;
  }

  TempDir fTmp;
};

TEST_F(WebDavEnumeratorTest, FactoryClaimsUrlsAndListsTheTree) {
  travanel_test::RcloneWebDav server(fTmp / "root", fTmp / "server.log");
  ASSERT_TRUE(server.ready());
  auto root = THierarchicalEnumeratorFactory::CreateForPath(server.url("/"), {}, true);
  auto webdav = std::dynamic_pointer_cast<TWebDavEnumerator>(root);
  ASSERT_NE(webdav, nullptr);
  EXPECT_EQ(webdav->ProtocolPrefix(), "webdav:");
  EXPECT_EQ(webdav->GetCapabilityFlags() & 4, 4u);
  const std::string base = server.url("/");
  EXPECT_EQ(walk(root), (std::vector<std::string>{base + "a dir/", base + "a dir/inner.bin 3000",
                                                  base + "empty/", base + "top.txt 5"}));
  // A level can be walked again.
  EXPECT_EQ(walk(root).size(), 4u);
  // The same server through the UNC form, starting in a folder.
  auto unc = THierarchicalEnumeratorFactory::CreateForPath(
      "\\\\127.0.0.1@" + std::to_string(server.port()) + "\\a dir", {}, true);
  // The UNC form, with host@port and backslashes, reaches the same server. The reported paths are
  // http URLs, with the space left unescaped.
  EXPECT_EQ(walk(unc), (std::vector<std::string>{base + "a dir/inner.bin 3000"}));
}

TEST_F(WebDavEnumeratorTest, DatesAndHashFromTheServer) {
  travanel_test::RcloneWebDav server(fTmp / "root", fTmp / "server.log");
  ASSERT_TRUE(server.ready());
  auto root = THierarchicalEnumeratorFactory::CreateForPath(server.url("/"), {}, false);
  auto service =
      std::dynamic_pointer_cast<IRemoteStorageServiceProvider>(root)->GetRemoteStorageService();
  auto supplier = std::dynamic_pointer_cast<IMetaDataSupplier>(service);
  ASSERT_NE(std::dynamic_pointer_cast<TWebDavStorageService>(service), nullptr);
  bool found = false;
  while (root->Next()) {
    if (root->GetObjectName() != "top.txt") continue;
    found = true;
    EXPECT_FALSE(root->GetLastChangeDate().IsEmpty());
    bool cacheable = false;
    // The MD5 is fetched through the service's metadata supplier rather than the enumerator, and
    // it is compared with a fixed digest of the content written in SetUp.
    auto md5 =
        supplier->GetValue(*root, metadata::FromViewType(metadata::TViewType::vt_MD5), cacheable);
    EXPECT_EQ(md5.ToText(), "5d41402abc4b2a76b9719d911017c592");
  }
  EXPECT_TRUE(found);
}

TEST_F(WebDavEnumeratorTest, CredentialsWrongPasswordAndMissingFolder) {
  travanel_test::RcloneWebDav server(fTmp / "root", fTmp / "server.log", "alice", "s3cret");
  ASSERT_TRUE(server.ready());
  // Each call builds a new enumerator, so it uses the credentials supplied just before.
  auto list = [&](const std::string& pPath) {
    return walk(THierarchicalEnumeratorFactory::CreateForPath(server.url(pPath), {}, false));
  };
  // With no user, and then with a wrong password, listing fails with code 5. A missing folder
  // gives 3.
  EXPECT_EQ(error_of([&] { list("/"); }), 5u);
  metadata::TUser::SupplyUser("alice", "wrong");
  EXPECT_EQ(error_of([&] { list("/"); }), 5u);
  metadata::TUser::SupplyUser("alice", "s3cret");
  // An empty folder lists as nothing rather than as an error.
  EXPECT_EQ(list("/empty/"), std::vector<std::string>{});
  EXPECT_EQ(list("/").size(), 4u);
  EXPECT_EQ(error_of([&] { list("/missing/"); }), 3u);
}

TEST_F(WebDavEnumeratorTest, SilentServerEndsWithATimeOut) {
  travanel_test::SilentServer server;
  ASSERT_TRUE(server.ready());
  TWebDavLocation location;
  ASSERT_TRUE(TWebDavLocation::Parse(server.url("/"), location));
  TWebDavSettings settings;
  settings.fTimeoutSeconds = 1;
  // The session is used directly so that a one-second time-out can be set.
  TWebDavSession session(location, settings);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of([&] { session.ListFolder("/", server.url("/")); }), kErrorInternetTimeout);
  // The time-out, the second between two progress checks, and slack for a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(WebDavEnumeratorTest, HostileAnswersAreRefused) {
  const std::string hundred_megabytes_head =
      "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/";
  struct Case {
    const char* name;
    travanel_test::CannedServer::TBody body;
  } cases[] = {
      {"billion laughs", [](const auto& pSink) { pSink(travanel_test::kBillionLaughs); }},
      {"100 MB of text",
       [&](const auto& pSink) {
         // A false result from the sink stops any further sending.
         if (!pSink(hundred_megabytes_head)) return;
         // A hundred 1 MiB chunks inside one href push the kept text past the parser's cap.
         const std::string chunk(1u << 20, 'a');
         for (int i = 0; i < 100 && pSink(chunk); ++i) {
         }
       }},
  };
  for (const auto& c : cases) {
    travanel_test::CannedServer server(travanel_test::kMultiStatusHead, c.body);
    ASSERT_TRUE(server.ready());
    auto root = THierarchicalEnumeratorFactory::CreateForPath(server.url("/"), {}, false);
    // Both answers must make the first Next fail with the invalid-data error.
    EXPECT_EQ(error_of([&] { root->Next(); }), platform::kErrorInvalidData) << c.name;
  }
}

TEST_F(WebDavEnumeratorTest, RedirectToAnotherHostIsNotFollowed) {
  // The .invalid domain never resolves, so getting the redirect error rather than a connection
  // error shows the redirect is refused before any attempt to follow it.
  travanel_test::CannedServer server(
      "HTTP/1.1 301 Moved\r\nLocation: http://example.invalid/x/\r\nContent-Length: 0\r\n\r\n",
      [](const auto&) {});
  ASSERT_TRUE(server.ready());
  metadata::TUser::SupplyUser("alice", "s3cret");
  auto root = THierarchicalEnumeratorFactory::CreateForPath(server.url("/"), {}, false);
  EXPECT_EQ(error_of([&] { root->Next(); }), kErrorInternetRedirectFailed);
}

TEST_F(WebDavEnumeratorTest, BasicCredentialsGoAtOnceOnceAsked) {
  std::atomic<int> requests{0}, challenged{0};
  // Any request without Basic credentials gets a 401 with a Basic challenge. Every other request
  // gets a multistatus that names the requested path, with three child folders added for the root.
  travanel_test::ScriptedServer server([&](const std::string& pRequest, const auto& pSink) {
    ++requests;
    if (pRequest.find("Authorization: Basic ") == std::string::npos) {
      ++challenged;
      pSink(
          "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: "
          "0\r\n\r\n");
      return;
    }
    const std::string path = travanel_test::ScriptedServer::path_of(pRequest);
    if (path == "/")
      pSink(travanel_test::multistatus_answer(
          travanel_test::multistatus({{"/", true}, {"/a/", true}, {"/b/", true}, {"/c/", true}})));
    else
      pSink(travanel_test::multistatus_answer(travanel_test::multistatus({{path, true}})));
  });
  ASSERT_TRUE(server.ready());
  metadata::TUser::SupplyUser("alice", "s3cret");
  auto root = THierarchicalEnumeratorFactory::CreateForPath(server.url("/"), {}, false);
  // A child's answer names only the child itself, which is not listed as its own content. Each
  // child level is therefore empty, and walk yields three lines.
  EXPECT_EQ(walk(root).size(), 3u);
  // One challenge, then four folders read once each.
  EXPECT_EQ(challenged.load(), 1);
  // If credentials were sent only after each challenge, all four folder reads would be challenged,
  // giving eight requests instead of five.
  EXPECT_EQ(requests.load(), 5);
}

}  // namespace
}  // namespace qor::enumerators
