// Golden tests of WebDAV roots: the real executable against real servers on 127.0.0.1,
// started and stopped by each test (rclone serving a folder made here, a server that never
// answers, a server that answers with hostile XML).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cli/cli_fixture.hpp"
#include "support/test_certificates.hpp"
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

  // A tree of its own beside the default one.
  void write_special(const std::string& pFolder) {
    fTmp.write(pFolder + "/dav/sp/with space/a.bin", "hi!");
    fTmp.write(pFolder + "/dav/sp/.hidden", "");
    set_times(fTmp / (pFolder + "/dav/sp/with space/a.bin"), utc(2024, 3, 1), utc(2024, 3, 1));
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
    auto unc =
        run_travanel({"/NOTITLE", "\\\\127.0.0.1@" + std::to_string(server.port()) + "\\a dir"});
    EXPECT_EQ(unc.exit_code, 0) << unc.err;
    EXPECT_EQ(rows(unc, server.url("/")),
              "\"inner.txt\",4,2024-03-01 12:00:01,,,\".txt\",\"<URL>/a dir/\"\n");
  }
  {
    RcloneWebDav server(fTmp / "root", fTmp / "auth.log", "alice", "s3cret-pw");
    ASSERT_TRUE(server.ready());
    auto r =
        run_travanel({"/USERNAME", "alice", "/PASSWORD", "s3cret-pw", "/NOTITLE", server.url("/")});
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

TEST_F(WebDavCliTest, RootsListTheSameFolderHoweverTheyAreSpelt) {
  write_special("special");
  const auto check = [](const ServerProcess& pServer, const std::string& pName) {
    const std::string unc = "\\\\127.0.0.1@" + std::to_string(pServer.port());
    const std::string base = pServer.url("/");
    for (const std::string root :
         {pServer.url("//dav/sp/with%20space/"), pServer.url("/dav/./x/../sp/with%20space?q=1#f"),
          pServer.url("/dav/sp/with%20sp%61ce"), pServer.url("/dav/sp/with space/*.bin"),
          unc + "\\dav\\sp\\with space\\*.bin", unc + "\\DavWWWRoot\\dav\\sp\\with space\\*.bin"}) {
      auto r = run_travanel({"/NOTITLE", root});
      EXPECT_EQ(r.exit_code, 0) << pName << " " << root << "\n" << r.err;
      EXPECT_EQ(strip_bom(r.err), "") << pName << " " << root;
      EXPECT_EQ(join(sorted_rows(replace_all(strip_bom(r.out), base, "<URL>/"), 1)),
                "\"a.bin\",3,2024-03-01 00:00:00,,,\".bin\",\"<URL>/dav/sp/with space/\"\n")
          << pName << " " << root;
    }
  };
  {
    RcloneWebDav server(fTmp / "special", fTmp / "server.log");
    ASSERT_TRUE(server.ready());
    check(server, "rclone");
  }
  // A second server, whose answers are spelt its own way.
  if (!LighttpdWebDav::available()) GTEST_SKIP() << "lighttpd is not installed";
  LighttpdWebDav server(fTmp / "special", fTmp / "lighttpd.log");
  ASSERT_TRUE(server.ready());
  check(server, "lighttpd");
}

TEST_F(WebDavCliTest, HrefsAreComparedByThePathTheyMean) {
  int port = 0;
  ScriptedServer server([&port](const std::string& pRequest, const ScriptedServer::TSink& pSink) {
    const std::string path = ScriptedServer::path_of(pRequest);
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    if (path == "/DAV/Sub/")
      // The server's own letter case, spellings of its own, another server and a deeper item.
      pSink(multistatus_answer(multistatus({{"/dav/sub/", true},
                                            {"/dav//sub/./one.txt", false, 1},
                                            {origin + "/dav/sub/two%2etxt", false, 2},
                                            {"three.txt", false, 3},
                                            {"http://other.invalid/dav/sub/evil.txt", false, 4},
                                            {"http://127.0.0.1:1/dav/sub/evil.txt", false, 5},
                                            {"/dav/sub/deeper/x.txt", false, 6}})));
    else
      pSink(multistatus_answer(multistatus({{"/other/", true}, {"/other/x.txt", false, 1}})));
  });
  ASSERT_TRUE(server.ready());
  port = server.port();
  const std::string base = server.url("/");
  auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "Name,Size", server.url("/DAV/Sub/")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(rows(r, base), "\"one.txt\",1\n\"three.txt\",3\n\"two.txt\",2\n");
  // Reported once for the root, not once per item.
  EXPECT_EQ(errors(r, base),
            "ERRR [] Items on another server are left out (http://other.invalid/dav/sub/evil.txt): "
            "<URL>/DAV/Sub/\n");

  // An answer about some other folder is no empty folder.
  auto elsewhere = run_travanel({"/NOTITLE", server.url("/elsewhere/")});
  EXPECT_EQ(errors(elsewhere, base),
            "ERRR [] Caught Error EOSError: The server's answer names no item of this folder: "
            "<URL>/elsewhere/ at path <URL>/\n");
  EXPECT_EQ(elsewhere.exit_code, 13);
}

TEST_F(WebDavCliTest, SlowServersEndWithATimeOut) {
  // A byte every half second: the server never falls silent, but nothing comes of it.
  const auto trickle = [](const ScriptedServer::TSink& pSink, const std::string& pHead) {
    if (!pSink(pHead)) return;
    for (int i = 0; i < 60 && pSink(" "); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
  };
  ScriptedServer server([&](const std::string& pRequest, const ScriptedServer::TSink& pSink) {
    const std::string path = ScriptedServer::path_of(pRequest);
    if (pRequest.starts_with("GET "))
      trickle(pSink, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
    else if (path == "/slow/")
      trickle(pSink, kMultiStatusHead);
    else
      pSink(multistatus_answer(multistatus({{"/", true}, {"/file.bin", false, 100000}})));
  });
  ASSERT_TRUE(server.ready());
  const std::string base = server.url("/");
  const std::string env = "TZ=UTC LC_ALL=C TRAVANEL_WEBDAV_TIMEOUT=2";
  auto start = std::chrono::steady_clock::now();
  auto listing = run_travanel({"/NOTITLE", server.url("/slow/")}, env);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(errors(listing, base),
            "ERRR [] Caught Error EOSError: The operation timed out: <URL>/slow/ at path <URL>/\n");
  EXPECT_EQ(listing.exit_code, 12002 & 0xFF);

  start = std::chrono::steady_clock::now();
  auto hash = run_travanel({"/NOTITLE", "/USECOLUMNS", "Name,MD5", base}, env);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(rows(hash, base), "\"file.bin\",\"\"\n");
  EXPECT_EQ(
      errors(hash, base),
      "ERRR [] Caught Error EOSError: The operation timed out: <URL>/file.bin at path <URL>/\n");
  EXPECT_EQ(hash.exit_code, 0);
}

TEST_F(WebDavCliTest, RedirectsWithinTheServerAreFollowed) {
  ScriptedServer server([](const std::string& pRequest, const ScriptedServer::TSink& pSink) {
    const std::string path = ScriptedServer::path_of(pRequest);
    const auto redirect = [&](const std::string& pLocation) {
      pSink("HTTP/1.1 307 Temporary Redirect\r\nLocation: " + pLocation +
            "\r\nContent-Length: 0\r\n\r\n");
    };
    if (path == "/old/")
      redirect("/new/");
    else if (path == "/rel/")
      redirect("../new/");
    else if (path.starts_with("/loop/"))
      redirect("loop/");
    else if (path == "/away/")
      redirect("http://127.0.0.1:1/new/");
    else
      pSink(multistatus_answer(multistatus({{"/new/", true}, {"/new/f.txt", false, 3}})));
  });
  ASSERT_TRUE(server.ready());
  const std::string base = server.url("/");
  for (const char* root : {"/old/", "/rel/"}) {
    auto r = run_travanel({"/NOTITLE", "/USECOLUMNS", "Name,Size", server.url(root)});
    EXPECT_EQ(r.exit_code, 0) << root << r.err;
    EXPECT_EQ(rows(r, base), "\"f.txt\",3\n") << root;
  }
  const std::string refused =
      "The redirection failed because either the scheme changed or all attempts made to redirect "
      "failed";
  for (const char* root : {"/loop/", "/away/"}) {
    auto r = run_travanel({"/NOTITLE", server.url(root)});
    EXPECT_EQ(errors(r, base), "ERRR [] Caught Error EOSError: " + refused + ": <URL>/" +
                                   (root + 1) + " at path <URL>/\n");
  }
}

TEST_F(WebDavCliTest, RootRowHiddenNamesAndAWrongTimeOutSetting) {
  write_special("special");
  RcloneWebDav server(fTmp / "special", fTmp / "server.log");
  ASSERT_TRUE(server.ready());
  const std::string base = server.url("/");
  auto r = run_travanel({"/NOTITLE", "/A", "*", "/USECOLUMNS", "FullPath,Attributes,PathLength",
                         server.url("/dav/sp/")},
                        "TZ=UTC LC_ALL=C TRAVANEL_WEBDAV_TIMEOUT=5s");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string url = server.url("/dav/sp/");
  EXPECT_EQ(rows(r, base), "\"<URL>/dav/sp/\",\"D\"," + std::to_string(url.size()) + "\n" +
                               "\"<URL>/dav/sp/.hidden\",\"HA\"," + std::to_string(url.size() + 7) +
                               "\n" + "\"<URL>/dav/sp/with space/\",\"D\"," +
                               std::to_string(url.size() + 11) + "\n" +
                               "\"<URL>/dav/sp/with space/a.bin\",\"A\"," +
                               std::to_string(url.size() + 16) + "\n");
  EXPECT_EQ(
      errors(r, base),
      "ERRR [] TRAVANEL_WEBDAV_TIMEOUT must be a number of seconds from 1 to 3600, not \"5s\"; "
      "30 seconds are used.\n");
}

TEST_F(WebDavCliTest, ReadAheadKeepsTheOutputByteForByte) {
  // 40 folders on three levels, with files and sums of folders: the walk's own order.
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 3; ++c) {
        const std::string folder =
            "tree/d" + std::to_string(a) + "/e" + std::to_string(b) + "/f" + std::to_string(c);
        fTmp.write(folder + "/x.txt",
                   std::string(static_cast<std::size_t>(a * 9 + b * 3 + c), 'x'));
        set_times(fTmp / (folder + "/x.txt"), utc(2024, 1, 1 + a, b, c), utc(2024, 1, 1));
      }
  RcloneWebDav server(fTmp / "tree", fTmp / "server.log");
  ASSERT_TRUE(server.ready());
  const std::vector<std::string> args = {
      "/NOTITLE", "/A", "*", "/USECOLUMNS", "FullPath,Size,Attributes", server.url("/")};
  auto one_at_a_time = run_travanel(args, "TZ=UTC LC_ALL=C TRAVANEL_READ_AHEAD=0");
  auto ahead = run_travanel(args);
  EXPECT_EQ(ahead.exit_code, 0) << ahead.err;
  EXPECT_EQ(strip_bom(ahead.err), "");
  EXPECT_EQ(crlf_lines(strip_bom(ahead.out)).size(), 1u + 1 + 4 + 12 + 36 + 36);
  EXPECT_EQ(ahead.out, one_at_a_time.out);
}

TEST_F(WebDavCliTest, CertificateFailuresNameTheirCause) {
  // An authority, server certificates from it for 127.0.0.1 (one expired) and for another
  // name, and a self-signed one.
  const std::string d = fTmp.mkdir("tls");
  ASSERT_EQ(make_authority(d, "ca", "/CN=TestCA"), "");
  // A certificate of 0 days has expired a second later.
  const struct {
    const char* name;
    const char* alt_name;
    int days;
  } certificates[] = {
      {"good", "IP:127.0.0.1", 2}, {"other", "DNS:other.example", 2}, {"old", "IP:127.0.0.1", 0}};
  for (const auto& c : certificates)
    ASSERT_EQ(make_server_certificate(d, c.name, c.alt_name, "ca", c.days), "");
  ASSERT_EQ(run_shell("cd " + sh_quote(d) +
                      " && openssl req -x509 -newkey rsa:2048 -nodes -keyout self.key -out "
                      "self.pem -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                      "2>/dev/null && sleep 1")
                .exit_code,
            0);
  struct Case {
    const char* cert;
    std::string ca_file;
    std::string error;  // "" lists
  } cases[] = {
      {"good", d + "/ca.pem", ""},
      {"other", d + "/ca.pem", "The host name in the certificate is invalid or does not match"},
      {"old", d + "/ca.pem", "The date in the certificate is invalid or has expired"},
      {"self", "",
       "The certificate is self-signed: The certificate authority is invalid or incorrect"},
      {"good", "", "The certificate authority is invalid or incorrect"},
      {"good", d + "/missing.pem",
       "The file of TRAVANEL_WEBDAV_CAFILE cannot be read (" + d +
           "/missing.pem): The certificate authority is invalid or incorrect"},
  };
  for (const auto& c : cases) {
    const std::string cert = d + "/" + c.cert;
    RcloneWebDav server(fTmp / "root", fTmp / "tls.log", "", "",
                        {"--cert", cert + ".pem", "--key", cert + ".key"});
    ASSERT_TRUE(server.ready());
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
    auto r = run_travanel(
        {"/NOTITLE", "/USECOLUMNS", "Name", url},
        "TZ=UTC LC_ALL=C" +
            (c.ca_file.empty() ? "" : " TRAVANEL_WEBDAV_CAFILE=" + sh_quote(c.ca_file)));
    if (c.error.empty()) {
      EXPECT_EQ(errors(r, url), "") << c.cert;
      EXPECT_EQ(rows(r, url), "\"inner.txt\"\n\"top.txt\"\n") << c.cert;
    } else {
      EXPECT_EQ(errors(r, url),
                "ERRR [] Caught Error EOSError: " + c.error + ": <URL>/ at path <URL>/\n")
          << c.cert << " " << c.ca_file;
    }
  }
}

}  // namespace
}  // namespace travanel_test
