// Golden tests of the PostgreSQL database target: the real executable stores a fixture tree
// in a throwaway server (one per suite, a fresh database per test), and psql reads it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "cli/cli_fixture.hpp"
#include "support/postgres_server.hpp"

namespace travanel_test {
namespace {

// A TCP port of 127.0.0.1 that nothing listens on (it was free a moment ago).
int unused_port() {
  int port = 0;
  const int probe = listen_on_free_port(port);
  if (probe >= 0) close(probe);
  return port;
}

class PostgresCliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fServer = std::make_unique<TPostgresServer>(); }
  static void TearDownTestSuite() { fServer.reset(); }

  void SetUp() override {
    // No silent skip: the server binaries are a test dependency.
    ASSERT_EQ(fServer->Error(), "");
    fDb = fServer->NewDatabase();
    fRoot = real_path(fTmp.mkdir("root"));
    fTmp.write("root/a b.txt", "hello");
    fTmp.write("root/c.txt", "123");
    set_times(fRoot + "/a b.txt", utc(2024, 3, 1, 12), utc(2024, 3, 2));
    set_times(fRoot + "/c.txt", utc(2024, 3, 1, 18), utc(2024, 3, 2));
  }

  std::string Query(const std::string& pSQL) const { return fServer->Query(fDb, pSQL); }

  RunResult List(const std::string& pURI, const std::string& pRoot = "",
                 const std::string& pEnv = "") const {
    return run_travanel({"/SQLiteTarget", pURI, pRoot.empty() ? fRoot : pRoot},
                        "TZ=UTC LC_ALL=C " + pEnv);
  }
  RunResult List() const { return List(fServer->URI(fDb)); }

  // The shell command of a listing, for background runs.
  std::string ListCommand(const std::string& pRoot) const {
    return "TZ=UTC LC_ALL=C " + sh_quote(TRAVANEL_EXE) + " /SQLiteTarget " +
           sh_quote(fServer->URI(fDb)) + " " + sh_quote(pRoot);
  }

  // Starts a listing in the background that blocks on a lock another session holds on the
  // table, and waits until it does. Returns the listing's process id.
  std::string StartBlockedListing() {
    const std::string locker =
        "PGAPPNAME=locker " + fServer->Psql(fDb, "postgres", TPostgresServer::kSuperPassword);
    run_shell(locker + " -c " +
              sh_quote("BEGIN; LOCK TABLE \"IndexData\" IN EXCLUSIVE MODE; SELECT pg_sleep(60)") +
              " >/dev/null 2>&1 &");
    EXPECT_TRUE(fServer->WaitFor(
        fDb,
        "SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a USING "
        "(pid) WHERE a.application_name = 'locker' AND l.locktype = 'relation' AND l.mode = "
        "'ExclusiveLock' AND l.granted",
        "1\n"));
    const std::string pid = fTmp / "pid";
    // The listing's own process id: the shell writes its id, then becomes the listing.
    run_shell("( sh -c 'echo $$ > " + pid + "; exec \"$@\"' sh env TZ=UTC LC_ALL=C " +
              sh_quote(TRAVANEL_EXE) + " /SQLiteTarget " + sh_quote(fServer->URI(fDb)) + " " +
              sh_quote(fRoot) + " >" + fTmp / "out" + " 2>" + fTmp / "err" + "; echo $? >" +
              fTmp / "rc" + " ) &");
    EXPECT_TRUE(fServer->WaitFor(fDb,
                                 "SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                                 "'travanel' AND wait_event_type = 'Lock'",
                                 "1\n"));
    return run_shell("cat " + pid).out;
  }
  void EndLocker() {
    fServer->Query(fDb,
                   "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                   "application_name = 'locker'");
  }
  // The exit code of the background listing once it has ended.
  std::string BackgroundExitCode() {
    for (int i = 0; i < 300 && !std::filesystem::exists(fTmp / "rc"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return run_shell("cat " + fTmp / "rc").out;
  }

  static std::unique_ptr<TPostgresServer> fServer;
  TempDir fTmp;
  std::string fDb;
  std::string fRoot;
};

std::unique_ptr<TPostgresServer> PostgresCliTest::fServer;

TEST_F(PostgresCliTest, TwoFilesInANewTable) {
  auto r = List();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  EXPECT_EQ(strip_bom(r.out), "");
  EXPECT_EQ(Query("SELECT \"ID\", \"FullPath\", \"Name\", \"Size\", \"LastChange\", \"Extension\", "
                  "\"PathWithoutName\" FROM \"IndexData\" ORDER BY \"FullPath\""),
            "1|" + fRoot + "/a b.txt|a%20b.txt|5|45352.5|.txt|" + fRoot + "/\n" + "2|" + fRoot +
                "/c.txt|c.txt|3|45352.75|.txt|" + fRoot + "/\n");
  EXPECT_EQ(Query("SELECT column_name, data_type, is_nullable, is_identity FROM "
                  "information_schema.columns WHERE table_name = 'IndexData' ORDER BY "
                  "ordinal_position"),
            "ID|bigint|NO|YES\nFullPath|text|NO|NO\nName|text|YES|NO\nSize|bigint|YES|NO\n"
            "LastChange|double precision|YES|NO\nLastAccess|double precision|YES|NO\n"
            "CreationDate|double precision|YES|NO\nExtension|text|YES|NO\n"
            "PathWithoutName|text|YES|NO\n");
  EXPECT_EQ(Query("SELECT indexdef LIKE '%UNIQUE%(md5(\"FullPath\"))' FROM pg_indexes WHERE "
                  "tablename = 'IndexData' AND indexdef LIKE '%FullPath%'"),
            "t\n");
}

// The password from libpq's password file; the second run updates in place.
TEST_F(PostgresCliTest, RefreshKeepsIdsAndAddsNewRows) {
  const std::string passfile = fTmp.write("pgpass", "*:*:*:" + std::string(TPostgresServer::kUser) +
                                                        ":" + TPostgresServer::kPassword + "\n");
  ASSERT_EQ(chmod(passfile.c_str(), 0600), 0);
  const std::string uri = fServer->URI(fDb, "");
  const std::string env = "PGPASSFILE=" + sh_quote(passfile);
  ASSERT_EQ(List(uri, "", env).exit_code, 0);
  const std::string ids = Query("SELECT \"ID\", \"FullPath\" FROM \"IndexData\" ORDER BY \"ID\"");
  fTmp.write("root/c.txt", "1234567");
  set_times(fRoot + "/c.txt", utc(2024, 3, 3), utc(2024, 3, 4));
  fTmp.write("root/d.txt", "x");
  auto r = List(uri, "", env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Query("SELECT \"ID\", \"FullPath\" FROM \"IndexData\" WHERE \"Name\" <> 'd.txt' "
                  "ORDER BY \"ID\""),
            ids);
  EXPECT_EQ(Query("SELECT \"Size\", \"LastChange\" FROM \"IndexData\" WHERE \"Name\" = 'c.txt'"),
            "7|45354\n");
  EXPECT_EQ(Query("SELECT count(*), count(DISTINCT \"ID\") FROM \"IndexData\""), "3|3\n");
  EXPECT_EQ(Query("SELECT \"ID\" > 2 FROM \"IndexData\" WHERE \"Name\" = 'd.txt'"), "t\n");
}

TEST_F(PostgresCliTest, ProgressEveryFiveHundredRows) {
  for (int i = 0; i < 1001; ++i) fTmp.write("root/many/f" + std::to_string(i), "");
  auto r = List();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.out), "Processed elements: 500\r\nProcessed elements: 1000\r\n");
  EXPECT_EQ(Query("SELECT count(*) FROM \"IndexData\""), "1003\n");
}

// Quotes, semicolons and line ends reach the table as data. Bytes that are not UTF-8 cannot
// be PostgreSQL text: such a key is "%" and the path with "%" and those bytes encoded, which
// no plain path can equal (a path starting with "%" is encoded too). The table name comes
// from the URI's options, hostile as well.
TEST_F(PostgresCliTest, HostileNamesAndTableName) {
  fTmp.write("root/x;y.txt", std::string(11, 'x'));
  fTmp.write("root/it's.txt", std::string(12, 'x'));
  fTmp.write("root/q\"uote'); DROP TABLE IndexData;--", std::string(13, 'x'));
  fTmp.write("root/line\nbreak", std::string(14, 'x'));
  fTmp.write("root/bad\xff\xfe.txt", std::string(15, 'x'));
  fTmp.write("root/bad%FF%FE.txt", std::string(16, 'x'));  // the plain text of the encoded name
  const std::string uri = fServer->URI(fDb, TPostgresServer::kPassword,
                                       "&options=-c%20travanel.table%3DInv%22ent%3Bory");
  auto r = List(uri);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(
      Query("SELECT \"Size\", \"FullPath\", \"Name\" FROM \"Inv\"\"ent;ory\" WHERE \"Size\" > 10 "
            "ORDER BY \"Size\""),
      "11|" + fRoot + "/x;y.txt|x;y.txt\n" + "12|" + fRoot + "/it's.txt|it%27s.txt\n" + "13|" +
          fRoot + "/q\"uote'); DROP TABLE IndexData;--|" +
          "q%22uote%27);%20DROP%20TABLE%20IndexData;--\n" + "14|" + fRoot +
          "/line\nbreak|line%0Abreak\n" + "15|%" + fRoot + "/bad%FF%FE.txt|bad%FF%FE.txt\n" +
          "16|" + fRoot + "/bad%FF%FE.txt|bad%25FF%25FE.txt\n");
  EXPECT_EQ(Query("SELECT count(*), count(DISTINCT \"FullPath\") FROM \"Inv\"\"ent;ory\""),
            "8|8\n");
  EXPECT_EQ(Query("SELECT count(*) FROM pg_tables WHERE tablename = 'IndexData'"), "0\n");
}

// Groups are copied straight into the table until one meets a stored path; that group and
// the later ones go through the upsert. Which group that is depends on the walk's order.
TEST_F(PostgresCliTest, GroupsMeetingStoredRowsMidRunAreMerged) {
  for (int i = 0; i < 10000; ++i) fTmp.write("root/a/f" + std::to_string(i), "");
  for (int i = 0; i < 300; ++i) fTmp.write("root/b/f" + std::to_string(i), "");
  ASSERT_EQ(List(fServer->URI(fDb), fRoot + "/b").exit_code, 0);
  const std::string ids = Query("SELECT \"ID\", \"FullPath\" FROM \"IndexData\" ORDER BY \"ID\"");
  auto r = List();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Query("SELECT count(*), count(DISTINCT \"FullPath\"), count(DISTINCT \"ID\") FROM "
                  "\"IndexData\""),
            "10302|10302|10302\n");
  EXPECT_EQ(Query("SELECT \"ID\", \"FullPath\" FROM \"IndexData\" WHERE \"FullPath\" LIKE '" +
                  fRoot + "/b/%' ORDER BY \"ID\""),
            ids);
}

// A path listed twice in one run (the same root given twice) is one row.
TEST_F(PostgresCliTest, SameRootTwiceInOneRun) {
  auto r = run_travanel({"/SQLiteTarget", fServer->URI(fDb), fRoot, fRoot}, "TZ=UTC LC_ALL=C");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Query("SELECT count(*), count(DISTINCT \"FullPath\") FROM \"IndexData\""), "2|2\n");
}

// Different roots, and the same root twice, at once into a table none of them found.
TEST_F(PostgresCliTest, ConcurrentWritersLeaveNoDuplicateAndLoseNoRow) {
  for (int i = 0; i < 3000; ++i) {
    fTmp.write("one/f" + std::to_string(i), "");
    fTmp.write("two/f" + std::to_string(i), "");
  }
  const std::string one = real_path(fTmp / "one"), two = real_path(fTmp / "two");
  auto r =
      run_shell(ListCommand(one) + " & a=$!; " + ListCommand(two) + " & b=$!; " + ListCommand(one) +
                " & c=$!; " + "wait $a; x=$?; wait $b; y=$?; wait $c; z=$?; exit $((x | y | z))");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Query("SELECT count(*), count(DISTINCT \"FullPath\"), count(DISTINCT \"ID\") FROM "
                  "\"IndexData\""),
            "6000|6000|6000\n");
  EXPECT_EQ(Query("SELECT count(*) FROM \"IndexData\" WHERE \"FullPath\" IN ('" + one + "/f0', '" +
                  one + "/f2999', '" + two + "/f0', '" + two + "/f2999')"),
            "4\n");
}

// Each refused start ends the run with exit code 1 and one clear message before any row is
// written; the password is never shown.
TEST_F(PostgresCliTest, RefusedStartsEndWithExitCodeOne) {
  TempDir empty;
  struct Case {
    std::string name;
    std::string uri;
    std::string setup;  // SQL run first
    std::string message;
  } cases[] = {
      {"wrong password", fServer->URI(fDb, "wrong-pw"), "",
       "password authentication failed for user \"inventory\""},
      // Under Wine, whose sockets have no Unix family, a TCP port nothing listens on.
      {"unreachable server",
       "postgresql://inventory:" + std::string(TPostgresServer::kPassword) + "@/" + fDb + "?host=" +
           (under_wine() ? "127.0.0.1&port=" + std::to_string(unused_port()) : empty.path()),
       "",
       under_wine() ? "failed: Connection refused"
                    : "/.s.PGSQL.5432\" failed: No such file or directory"},
      {"missing database", fServer->URI("nowhere"), "", "database \"nowhere\" does not exist"},
      {"table with other columns", fServer->URI(fDb),
       "CREATE TABLE \"IndexData\" (\"ID\" int, \"FullPath\" text UNIQUE, \"Name\" text, "
       "\"Size\" text); GRANT ALL ON \"IndexData\" TO inventory",
       "The column \"Size\" of the database table \"public\".\"IndexData\" (database "
       "postgresql://inventory:********@/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.setup.empty()) Query(c.setup);
    auto r = List(c.uri);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    auto lines = messages(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    EXPECT_EQ(r.err.find("wrong-pw"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(TPostgresServer::kPassword), std::string::npos) << r.err;
    EXPECT_EQ(strip_bom(r.out), "");
  }
  EXPECT_EQ(Query("SELECT count(*) FROM \"IndexData\""), "0\n");
}

// A table named like the temporary table of the refresh gets every row, new and refreshed.
TEST_F(PostgresCliTest, TableNamedLikeTheTemporaryTable) {
  const std::string uri =
      fServer->URI(fDb, TPostgresServer::kPassword, "&options=-c%20travanel.table%3Dtravanel_rows");
  ASSERT_EQ(List(uri).exit_code, 0);
  fTmp.write("root/c.txt", "1234567");
  fTmp.write("root/d.txt", "x");
  auto r = List(uri);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Query("SELECT \"ID\", \"Name\", \"Size\" FROM public.travanel_rows ORDER BY 1"),
            "1|a%20b.txt|5\n2|c.txt|7\n3|d.txt|1\n");
}

// A path of 3,000 bytes of random text is more than a b-tree entry holds: it is stored beside
// the ordinary rows, and a refresh finds it again.
TEST_F(PostgresCliTest, PathLongerThanAnIndexEntry) {
  std::string path = fRoot;
  std::mt19937 random(31);
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  while (path.size() < 3000) {
    path += '/';
    for (int i = 0; i < 250; ++i) path += letters[random() % letters.size()];
  }
  std::filesystem::create_directories(path);
  fTmp.write(path.substr(fTmp.path().size() + 1) + "/long.txt", "12");
  ASSERT_EQ(List().exit_code, 0);
  const std::string ids = Query("SELECT \"ID\", \"FullPath\" FROM \"IndexData\" ORDER BY 1");
  fTmp.write(path.substr(fTmp.path().size() + 1) + "/long.txt", "1234");
  auto r = List();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Query("SELECT \"ID\", \"FullPath\" FROM \"IndexData\" ORDER BY 1"), ids);
  EXPECT_EQ(
      Query("SELECT \"Size\", length(\"FullPath\") > 3000 FROM \"IndexData\" WHERE \"Name\" = "
            "'long.txt'"),
      "4|t\n");
  EXPECT_EQ(Query("SELECT count(*) FROM \"IndexData\""), "3\n");
}

// A table made with FullPath unique by itself (and IDs reserved a thousand at a time) is
// given the unique digest index on first use and keeps its rows and IDs.
TEST_F(PostgresCliTest, TableWithAUniqueFullPathIsMigrated) {
  Query(
      "CREATE TABLE \"IndexData\" (\"ID\" bigint GENERATED BY DEFAULT AS IDENTITY (CACHE 1000) "
      "PRIMARY KEY, \"FullPath\" text COLLATE \"C\" NOT NULL UNIQUE, \"Name\" text, \"Size\" "
      "bigint, \"LastChange\" float8, \"LastAccess\" float8, \"CreationDate\" float8, "
      "\"Extension\" text, \"PathWithoutName\" text); ALTER TABLE \"IndexData\" OWNER TO "
      "inventory; INSERT INTO \"IndexData\" (\"ID\", \"FullPath\") VALUES (7, '" +
      fRoot + "/c.txt')");
  auto r = List();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Query("SELECT \"ID\", \"Name\" FROM \"IndexData\" ORDER BY \"Name\""),
            "1|a%20b.txt\n7|c.txt\n");
  EXPECT_EQ(Query("SELECT string_agg(indexdef, ' ' ORDER BY indexdef) FROM pg_indexes WHERE "
                  "tablename = 'IndexData' AND indexdef LIKE '%FullPath%'"),
            "CREATE UNIQUE INDEX \"IndexData_md5_idx\" ON public.\"IndexData\" USING btree "
            "(md5(\"FullPath\"))\n");
  EXPECT_EQ(Query("SELECT seqcache FROM pg_sequence WHERE seqrelid = "
                  "pg_get_serial_sequence('\"IndexData\"', 'ID')::regclass"),
            "1\n");
}

// Fixed-text columns are named as in the SQLite file.
TEST_F(PostgresCliTest, FixedTextColumns) {
  auto r = run_travanel({"/SQLiteTarget", fServer->URI(fDb), "/USECOLUMNS",
                         "Name,FixColumn site-A,FixColumn site-B", fRoot},
                        "TZ=UTC LC_ALL=C");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Query("SELECT \"Name\", \"FixColumn1\", \"FixColumn2\" FROM \"IndexData\" ORDER BY 1"),
            "a%20b.txt|site-A|site-B\nc.txt|site-A|site-B\n");
}

// Both forms of libpq's connection strings: a URI in capitals, and keyword=value pairs.
TEST_F(PostgresCliTest, KeyValueStringAndUpperCaseScheme) {
  std::string uri = fServer->URI(fDb);
  uri.replace(0, 10, "POSTGRESQL");
  ASSERT_EQ(List(uri).exit_code, 0);
  const std::string pairs = fServer->HostKeywords() + " dbname=" + fDb +
                            " user=inventory password=" + TPostgresServer::kPassword;
  fTmp.write("root/d.txt", "x");
  auto r =
      run_shell("cd " + sh_quote(fTmp.path()) + " && TZ=UTC LC_ALL=C " + sh_quote(TRAVANEL_EXE) +
                " /SQLiteTarget " + sh_quote(pairs) + " " + sh_quote(fRoot));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Query("SELECT count(*) FROM \"IndexData\""), "3\n");
  EXPECT_EQ(run_shell("ls " + sh_quote(fTmp.path())).out, "root\n");
}

// Many roots in one run share one connection; IDs are taken as rows come.
TEST_F(PostgresCliTest, ThreeHundredRoots) {
  std::vector<std::string> args{"/SQLiteTarget", fServer->URI(fDb)};
  for (int i = 0; i < 300; ++i) {
    fTmp.write("many/r" + std::to_string(i) + "/f.txt", "x");
    args.push_back(real_path(fTmp / "many") + "/r" + std::to_string(i));
  }
  auto r = run_travanel(args, "TZ=UTC LC_ALL=C");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Query("SELECT count(*), count(DISTINCT \"FullPath\"), max(\"ID\") FROM \"IndexData\""),
            "300|300|300\n");
  ASSERT_EQ(run_travanel(args, "TZ=UTC LC_ALL=C").exit_code, 0);
  EXPECT_EQ(Query("SELECT count(*), max(\"ID\") FROM \"IndexData\""), "300|300\n");
}

// A connection lost mid-run is reported; the rows committed before stay, nothing of the
// interrupted group is there.
TEST_F(PostgresCliTest, LostConnectionKeepsCommittedRows) {
  ASSERT_EQ(List().exit_code, 0);
  const std::string before = Query("SELECT * FROM \"IndexData\" ORDER BY \"ID\"");
  for (int i = 0; i < 50; ++i) fTmp.write("root/new" + std::to_string(i), "");
  StartBlockedListing();
  Query(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = "
      "'travanel'");
  EXPECT_EQ(BackgroundExitCode(), "1\n");
  EndLocker();
  auto lines = messages(run_shell("cat " + fTmp / "err").out);
  ASSERT_EQ(lines.size(), 1u);
  // The server's farewell, or libpq's word for it when that did not arrive first.
  EXPECT_TRUE(lines[0].find("terminating connection due to administrator command") !=
                  std::string::npos ||
              lines[0].find("server closed the connection unexpectedly") != std::string::npos)
      << lines[0];
  EXPECT_EQ(Query("SELECT * FROM \"IndexData\" ORDER BY \"ID\""), before);
}

// A run killed while a group is being stored leaves the table as it was or with that whole
// group (the server finishes a statement it has received whole); the next run completes it
// and keeps the IDs.
TEST_F(PostgresCliTest, KilledRunLeavesAConsistentTable) {
  ASSERT_EQ(List().exit_code, 0);
  const std::string before = Query("SELECT * FROM \"IndexData\" ORDER BY \"ID\"");
  for (int i = 0; i < 50; ++i) fTmp.write("root/new" + std::to_string(i), "");
  const std::string pid = StartBlockedListing();
  ASSERT_FALSE(pid.empty());
  run_shell("kill -9 " + pid);
  BackgroundExitCode();
  EndLocker();
  // Its server session ends once it finds its client gone.
  EXPECT_TRUE(fServer->WaitFor(
      fDb, "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'travanel'", "0\n"));
  const std::string counts =
      Query("SELECT count(*), count(DISTINCT \"FullPath\") FROM \"IndexData\"");
  EXPECT_TRUE(counts == "2|2\n" || counts == "52|52\n") << counts;
  if (counts == "2|2\n") {
    EXPECT_EQ(Query("SELECT * FROM \"IndexData\" ORDER BY \"ID\""), before);
  }
  auto r = List();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Query("SELECT count(*), count(DISTINCT \"FullPath\") FROM \"IndexData\""), "52|52\n");
  EXPECT_EQ(
      Query("SELECT \"ID\", \"FullPath\" FROM \"IndexData\" WHERE \"ID\" <= 2 ORDER BY \"ID\""),
      run_shell("printf '%s' " + sh_quote(before) + " | cut -d'|' -f1,2").out);
}

// Over TLS the server's certificate and name are checked as the connection string asks
// (verify-full): a certificate of another authority, or for another name, ends the run before
// any row is stored; with the right ones the rows are stored.
TEST(PostgresTlsCliTest, CertificateAndHostNameAreChecked) {
  TPostgresServer server(TPostgresServer::TTls::On);
  ASSERT_EQ(server.Error(), "");
  TempDir tmp;
  const std::string root = real_path(tmp.mkdir("root"));
  tmp.write("root/a.txt", "a");
  tmp.write("root/b.txt", "bb");
  // An authority the server's certificate does not come from.
  ASSERT_EQ(make_authority(tmp.path(), "other-ca", "/CN=other authority"), "");
  const std::string other_ca = tmp / "other-ca.pem";
  struct Case {
    std::string name;
    std::string host;
    std::string ca;
    int exit_code;
    std::string message;
  } cases[] = {
      {"another authority", "localhost", other_ca, 1, "certificate verify failed"},
      {"another name", "127.0.0.1", server.CaFile(), 1, "does not match host name \"127.0.0.1\""},
      {"verified", "localhost", server.CaFile(), 0, ""},
  };
  const std::string db = server.NewDatabase();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string uri = "postgresql://" + std::string(TPostgresServer::kUser) + ":" +
                            TPostgresServer::kPassword + "@" + c.host + ":" +
                            std::to_string(server.Port()) + "/" + db +
                            "?sslmode=verify-full&sslrootcert=" + c.ca;
    auto r = run_travanel({"/SQLiteTarget", uri, root}, "TZ=UTC LC_ALL=C");
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    auto lines = messages(r.err);
    if (c.message.empty()) {
      EXPECT_TRUE(lines.empty()) << r.err;
    } else {
      ASSERT_EQ(lines.size(), 1u) << r.err;
      EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    }
    EXPECT_EQ(r.err.find(TPostgresServer::kPassword), std::string::npos) << r.err;
  }
  EXPECT_EQ(server.Query(db, "SELECT \"Name\" FROM \"IndexData\" ORDER BY 1"), "a.txt\nb.txt\n");
}

}  // namespace
}  // namespace travanel_test
