// Golden tests of the masking of secrets: a password given in a URL or a connection string,
// however malformed, never reaches standard error, standard output, the debug file or the
// debug log, whichever part of the program (or libpq) quotes it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "cli/cli_fixture.hpp"
#include "support/postgres_server.hpp"

namespace travanel_test {
namespace {

std::string file_text(const std::string& pPath) {
  std::ifstream in(pPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SecretMaskCliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fServer = std::make_unique<TPostgresServer>(); }
  static void TearDownTestSuite() { fServer.reset(); }

  static std::unique_ptr<TPostgresServer> fServer;
  TempDir fTmp;
};

std::unique_ptr<TPostgresServer> SecretMaskCliTest::fServer;

TEST_F(SecretMaskCliTest, NoPasswordByteInAnyOutputOrLog) {
  ASSERT_EQ(fServer->Error(), "");
  const std::string db = fServer->NewDatabase();
  const std::string root = real_path(fTmp.mkdir("root"));
  fTmp.write("root/a.txt", "a");
  // Two halves that no message holds by chance; each case writes the password around them.
  const std::string head = "Zq7x", tail = "Wv9k";
  const std::string host = "?host=" + fServer->SocketDir();
  const std::string socket = fServer->SocketDir();
  struct Case {
    std::string name;
    std::vector<std::string> args;
  } cases[] = {
      {"unclosed IPv6 bracket",
       {"/SQLiteTarget", "postgresql://inventory:" + head + tail + "@[::1/inventory", root}},
      {"bad percent escape",
       {"/SQLiteTarget", "postgresql://inventory:" + head + "%ZZ" + tail + "@/" + db + host, root}},
      {"NUL escape",
       {"/SQLiteTarget", "postgresql://inventory:" + head + "%00" + tail + "@/" + db + host, root}},
      {"unencoded at sign",
       {"/SQLiteTarget", "postgresql://inventory:" + head + "@" + tail + "@/" + db + host, root}},
      {"upper-case scheme, wrong password",
       {"/SQLiteTarget", "POSTGRESQL://inventory:" + head + tail + "@/" + db + host, root}},
      {"password parameter",
       {"/SQLiteTarget", "postgresql:///nowhere" + host + "&user=inventory&password=" + head + tail,
        root}},
      {"key/value string",
       {"/SQLiteTarget",
        "host=" + socket + " dbname=" + db + " user=inventory password='" + head + " " + tail + "'",
        root}},
      {"URI as a root", {"postgresql://inventory:" + head + tail + "@/" + db + host}},
      {"key/value string as a root", {"host=" + socket + " password=" + head + tail}},
      {"WebDAV URL with a password", {"http://bob:" + head + tail + "@127.0.0.1:9/dav/"}},
  };
  // All at once: a run with the debug log pauses before it ends.
  std::string script;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string dir = fTmp.mkdir("run" + std::to_string(i));
    script += "(cd " + sh_quote(dir) + " && TZ=UTC LC_ALL=C timeout 120 " + sh_quote(TRAVANEL_EXE) +
              " /DEBUG /DEBUGLOG " + sh_quote(dir + "/log.txt");
    for (const auto& arg : cases[i].args) script += " " + sh_quote(arg);
    script += " >out 2>err; echo $? >rc) & ";
  }
  run_shell(script + "wait");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string dir = fTmp / ("run" + std::to_string(i));
    EXPECT_NE(file_text(dir + "/rc"), "0\n");
    const std::string err = file_text(dir + "/err");
    EXPECT_NE(err.find("ERRR"), std::string::npos) << err;
    for (const char* file : {"out", "err", "Travanel_debug.log", "log.txt"}) {
      const std::string text = file_text(dir + "/" + file);
      if (std::string(file) != "out") EXPECT_NE(text, "") << file;
      EXPECT_EQ(text.find(head), std::string::npos) << file << ": " << text;
      EXPECT_EQ(text.find(tail), std::string::npos) << file << ": " << text;
    }
  }
  // A connection string is never taken for a file name.
  EXPECT_EQ(run_shell("find " + sh_quote(fTmp.path()) + " -name '*" + head + "*'").out, "");
}

}  // namespace
}  // namespace travanel_test
