// Golden tests of WebDAV roots: the real executable against real servers on 127.0.0.1,
// started and stopped by each test (rclone serving a folder made here, a server that never
// answers, a server that answers with hostile XML).
#include <gtest/gtest.h>

#include <chrono>

#include "cli/cli_fixture.hpp"
#include "support/webdav_server.hpp"

namespace travanel_test {
namespace {

class WebDavCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fTmp.write("root/top.txt", "hello");
    fTmp.write("root/a dir/inner.txt", "top!");
    set_times(fTmp / "root/top.txt", utc(2024, 3, 5, 23, 59, 58), utc(2024, 3, 6));
    set_times(fTmp / "root/a dir/inner.txt", utc(2024, 3, 1, 12, 0, 1), utc(2024, 3, 2));
    set_times(fTmp / "root/a dir", utc(2024, 2, 1), utc(2024, 2, 1));
  }

  std::string rows(const RunResult& pResult, const std::string& pBase) {
    return join(sorted_rows(replace_all(strip_bom(pResult.out), pBase, "<URL>/"), 1));
  }
  std::string errors(const RunResult& pResult, const std::string& pBase) {
    return join(messages(replace_all(pResult.err, pBase, "<URL>/")));
  }

  TempDir fTmp;
};

TEST_F(WebDavCliTest, FolderTreeListedWithAndWithoutAuthentication) {
  const std::string expected =
      "\"inner.txt\",4,2024-03-01 12:00:01,,,\".txt\",\"<URL>/a dir/\"\n"
      "\"top.txt\",5,2024-03-05 23:59:58,,,\".txt\",\"<URL>/\"\n";
  {
    RcloneWebDav server(fTmp / "root", fTmp / "open.log");
    ASSERT_TRUE(server.ready());
    auto r = run_travanel({"/NOTITLE", server.url("/")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(strip_bom(r.err), "");
    EXPECT_EQ(rows(r, server.url("/")), expected);
    // The UNC form of a WebDAV folder names the same place.
    auto unc = run_travanel(
        {"/NOTITLE", "\\\\127.0.0.1@" + std::to_string(server.port()) + "\\a dir"});
    EXPECT_EQ(unc.exit_code, 0) << unc.err;
    EXPECT_EQ(rows(unc, server.url("/")), "\"inner.txt\",4,2024-03-01 12:00:01,,,\".txt\",\"<URL>/a dir/\"\n");
  }
  {
    RcloneWebDav server(fTmp / "root", fTmp / "auth.log", "alice", "s3cret-pw");
    ASSERT_TRUE(server.ready());
    auto r = run_travanel(
        {"/USERNAME", "alice", "/PASSWORD", "s3cret-pw", "/NOTITLE", server.url("/")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(strip_bom(r.err), "");
    EXPECT_EQ(rows(r, server.url("/")), expected);
  }
}

TEST_F(WebDavCliTest, HashReadThroughGet) {
  RcloneWebDav server(fTmp / "root", fTmp / "server.log");
  ASSERT_TRUE(server.ready());
  auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "Name,MD5,SHA256", server.url("/")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(rows(r, server.url("/")),
            "\"inner.txt\",\"c33027b4984b25007fe26b92e0258d77\","
            "\"4903016f4974dce1e0c98b0730c41f56ef894a7eb02d32dc0ea8e7aef9d18bdb\"\n"
            "\"top.txt\",\"5d41402abc4b2a76b9719d911017c592\","
            "\"2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824\"\n");
}

TEST_F(WebDavCliTest, WrongPasswordAndMissingFolderAreReported) {
  RcloneWebDav server(fTmp / "root", fTmp / "server.log", "alice", "s3cret-pw");
  ASSERT_TRUE(server.ready());
  const std::string base = server.url("/");
  auto denied = run_travanel({"/USERNAME", "alice", "/PASSWORD", "guess-pw", "/NOTITLE", base});
  // A root that cannot be read is reported as an item, and the run ends with its code.
  EXPECT_EQ(errors(denied, base),
            "ERRR [] Caught Error EOSError: Access is denied: <URL>/ at path <URL>/\n");
  EXPECT_EQ(denied.exit_code, 5);
  EXPECT_EQ((denied.out + denied.err).find("guess-pw"), std::string::npos);

  auto missing = run_travanel(
      {"/USERNAME", "alice", "/PASSWORD", "s3cret-pw", "/NOTITLE", server.url("/no such/")});
  EXPECT_EQ(errors(missing, base),
            "ERRR [] Caught Error EOSError: The system cannot find the path specified: "
            "<URL>/no such/ at path <URL>/\n");
  EXPECT_EQ(missing.exit_code, 3);
}

TEST_F(WebDavCliTest, SilentServerEndsWithTimeOutError) {
  SilentServer server;
  ASSERT_TRUE(server.ready());
  const auto start = std::chrono::steady_clock::now();
  auto r = run_travanel({"/NOTITLE", server.url("/")}, "TZ=UTC LC_ALL=C TRAVANEL_WEBDAV_TIMEOUT=1");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(errors(r, server.url("/")),
            "ERRR [] Caught Error EOSError: The operation timed out: <URL>/ at path <URL>/\n");
  EXPECT_EQ(r.exit_code, 12002 & 0xFF);
}

TEST_F(WebDavCliTest, HostileXmlIsRefused) {
  CannedServer server(kMultiStatusHead, [](const auto& pSink) { pSink(kBillionLaughs); });
  ASSERT_TRUE(server.ready());
  auto r = run_travanel({"/NOTITLE", server.url("/")});
  EXPECT_EQ(errors(r, server.url("/")),
            "ERRR [] Caught Error EOSError: The data is invalid: <URL>/ at path <URL>/\n");
  EXPECT_EQ(r.exit_code, 13);
  EXPECT_EQ(crlf_lines(strip_bom(r.out)).size(), 1u) << r.out;  // the header only
}

TEST_F(WebDavCliTest, CredentialsInsideTheUrlAreRefusedUnseen) {
  auto r = run_travanel({"/NOTITLE", "http://alice:url-secret@127.0.0.1:9/"});
  EXPECT_EQ(join(messages(r.err)),
            "ERRR [] Credentials in a URL are not accepted: use /USERNAME and /PASSWORD.\n");
  EXPECT_EQ(r.exit_code, 87);
  EXPECT_EQ((r.out + r.err).find("url-secret"), std::string::npos);
}

}  // namespace
}  // namespace travanel_test
