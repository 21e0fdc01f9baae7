// Golden tests of the database target: the real executable stores a fixture tree, and the
// sqlite3 command-line shell reads the file back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

// Stores a two-file tree with /SQLiteTarget in a database file under folders that do not exist
// yet, then reads it back with the sqlite3 shell. SetUp builds the tree and fixes its times. Args
// puts the switch and database first, any extra switches next and the root last. List runs the
// executable with those arguments, and Query returns the rows of a query. The tests cover
// creation, reruns that keep IDs, odd names, progress output, many roots, a locked database, a
// read-only file, killed runs and a foreign table.
class SQLiteCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fRoot = real_path(fTmp.mkdir("root"));
    // Neither db nor db/sub is created here, so the first run has to create both folders before it
    // can open the file.
    fDb = real_path(fTmp.path()) + "/db/sub/list.db";
    fTmp.write("root/a b.txt", "hello");
    fTmp.write("root/c.txt", "123");
    // The first time becomes LastChange: hour 12 gives the .5 day fraction expected below, and
    // hour 18 for c.txt gives .75.
    set_times(fRoot + "/a b.txt", utc(2024, 3, 1, 12), utc(2024, 3, 2));
    set_times(fRoot + "/c.txt", utc(2024, 3, 1, 18), utc(2024, 3, 2));
  }

  // Rows of a query, columns separated by "|", each row ended by "\n".
  std::string Query(const std::string& pSQL) const {
    // A failing sqlite3 call is reported as a test failure, but its output is still returned, so
    // the caller's comparison fails too.
    auto r = run_shell("sqlite3 " + sh_quote(fDb) + " " + sh_quote(pSQL));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }

  std::vector<std::string> Args(std::vector<std::string> pExtra = {}) const {
    std::vector<std::string> args{"/SQLiteTarget", fDb};
    args.insert(args.end(), pExtra.begin(), pExtra.end());
    args.push_back(fRoot);
    return args;
  }
  RunResult List(std::vector<std::string> pExtra = {}) const {
    return run_travanel(Args(std::move(pExtra)));
  }

  TempDir fTmp;
  std::string fRoot;
  std::string fDb;
};

TEST_F(SQLiteCliTest, TwoFilesInANewFileInANewFolder) {
  ASSERT_FALSE(std::filesystem::exists(fTmp / "db"));
  auto r = List();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  // Neither title nor header nor rows on standard output.
  EXPECT_EQ(strip_bom(r.out), "");
  // Name is percent-encoded (the space becomes %20) while FullPath keeps the raw name, and
  // PathWithoutName ends in a slash; IDs 1 and 2 follow the walk.
  EXPECT_EQ(Query("SELECT ID, FullPath, Name, Size, LastChange, Extension, PathWithoutName "
                  "FROM IndexData ORDER BY FullPath"),
            "1|" + fRoot + "/a b.txt|a%20b.txt|5|45352.5|.txt|" + fRoot + "/\n" + "2|" + fRoot +
                "/c.txt|c.txt|3|45352.75|.txt|" + fRoot + "/\n");
  EXPECT_EQ(Query("SELECT typeof(Size), typeof(LastChange), typeof(Name) FROM IndexData LIMIT 1"),
            "integer|real|text\n");
  // The index named INDEX_1 must cover exactly the FullPath column.
  EXPECT_EQ(Query("SELECT name FROM pragma_index_info('INDEX_1')"), "FullPath\n");
}

TEST_F(SQLiteCliTest, SecondRunUpdatesTheSameRowsAndAddsNewOnes) {
  ASSERT_EQ(List().exit_code, 0);
  // The IDs are taken from this first run so that the reruns can show they keep each path's ID.
  const std::string ids = Query("SELECT ID, FullPath FROM IndexData ORDER BY ID");
  fTmp.write("root/c.txt", "1234567");
  set_times(fRoot + "/c.txt", utc(2024, 3, 3), utc(2024, 3, 4));
  auto r = List();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Query("SELECT ID, FullPath FROM IndexData ORDER BY ID"), ids);
  // The rerun updates c.txt in place: seven bytes, and a LastChange with no day fraction because
  // the new time is midnight.
  EXPECT_EQ(Query("SELECT Size, LastChange FROM IndexData WHERE Name = 'c.txt'"), "7|45354.0\n");
  fTmp.write("root/d.txt", "x");
  ASSERT_EQ(List().exit_code, 0);
  EXPECT_EQ(Query("SELECT ID, FullPath FROM IndexData WHERE ID < 3 ORDER BY ID"), ids);
  // A file added later gets the next free ID, 3, instead of reusing or shifting 1 and 2.
  EXPECT_EQ(Query("SELECT ID, Name FROM IndexData WHERE ID = 3"), "3|d.txt\n");
  EXPECT_EQ(Query("SELECT count(*) FROM IndexData"), "3\n");
}

TEST_F(SQLiteCliTest, SemicolonAndApostropheInNames) {
  fTmp.write("root/x;y.txt", "1");
  fTmp.write("root/it's.txt", "22");
  fTmp.write("root/q\"uote'); DROP TABLE IndexData;--", "4444");
  auto r = List();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Inside the SQL literal the apostrophe is doubled; in the stored Name it becomes %27, while the
  // semicolon is kept as it is.
  EXPECT_EQ(Query("SELECT Name, Size FROM IndexData WHERE FullPath = '" + fRoot +
                  "/x;y.txt' OR FullPath = '" + fRoot + "/it''s.txt' ORDER BY Size"),
            "x;y.txt|1\nit%27s.txt|2\n");
  // Only the Name is encoded, so the injection-shaped file name is stored as text and the table
  // still exists for the count below.
  EXPECT_EQ(Query("SELECT Name FROM IndexData WHERE Size = 4"),
            "q%22uote%27);%20DROP%20TABLE%20IndexData;--\n");
  EXPECT_EQ(Query("SELECT count(*) FROM IndexData"), "5\n");
}

TEST_F(SQLiteCliTest, ProgressEveryFiveHundredRows) {
  // Progress appears at 500 and 1000 only; 1001 files plus the two from SetUp make 1003 rows, so
  // the folder many adds none.
  for (int i = 0; i < 1001; ++i) fTmp.write("root/many/f" + std::to_string(i), "");
  auto r = List();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.out), "Processed elements: 500\r\nProcessed elements: 1000\r\n");
  EXPECT_EQ(Query("SELECT count(*) FROM IndexData"), "1003\n");
}

TEST_F(SQLiteCliTest, LaterListSeparatorStillStoresEveryCell) {
  // A list separator given after the target must not change how cells are split when they are
  // stored.
  auto r = List({"/LISTSEPARATOR", ","});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Query("SELECT Name, Size FROM IndexData ORDER BY Name"), "a%20b.txt|5\nc.txt|3\n");
}

// Fixed-text columns are named FixColumn1, FixColumn2, ... as in the PostgreSQL table.
TEST_F(SQLiteCliTest, FixedTextColumns) {
  auto r = List({"/USECOLUMNS", "Name,FixColumn site-A,FixColumn site-B"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Query("SELECT Name, FixColumn1, FixColumn2 FROM IndexData ORDER BY 1"),
            "a%20b.txt|site-A|site-B\nc.txt|site-A|site-B\n");
}

// Many roots in one run share one handle and one transaction per commit interval.
TEST_F(SQLiteCliTest, ThreeHundredRoots) {
  std::vector<std::string> args{"/SQLiteTarget", fDb};
  for (int i = 0; i < 300; ++i) {
    fTmp.write("many/r" + std::to_string(i) + "/f.txt", "x");
    // Each root is a separate argument, so 300 roots share one run.
    args.push_back(real_path(fTmp / "many") + "/r" + std::to_string(i));
  }
  auto r = run_travanel(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Query("SELECT count(*), count(DISTINCT FullPath), max(ID) FROM IndexData"),
            "300|300|300\n");
  // A second run over the same roots must match the existing rows by FullPath: max(ID) stays at
  // 300, with no new rows.
  ASSERT_EQ(run_travanel(args).exit_code, 0);
  EXPECT_EQ(Query("SELECT count(*), max(ID) FROM IndexData"), "300|300\n");
}

TEST_F(SQLiteCliTest, WaitsForAnotherWriter) {
  ASSERT_EQ(List().exit_code, 0);
  fTmp.write("root/e.txt", "e");
  const std::string flag = fTmp / "locked";
  // Another process holds the write lock for two seconds; the listing waits for it.
  const std::string locker =
      "import sqlite3, sys, time\n"
      "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
      "c.execute('BEGIN EXCLUSIVE')\n"
      "open(sys.argv[2], 'w').close()\n"
      "time.sleep(2)\n"
      "c.execute('COMMIT')\n";
  // The loop waits for the flag file, so the exclusive lock is surely held before the listing
  // starts. The listing's exit code is saved, and the script waits for the locker before exiting
  // with that code.
  std::string cmd = "python3 -c " + sh_quote(locker) + " " + sh_quote(fDb) + " " + sh_quote(flag) +
                    " & while [ ! -e " + sh_quote(flag) + " ]; do sleep 0.05; done; TZ=UTC " +
                    "LC_ALL=C " + sh_quote(TRAVANEL_EXE);
  for (const auto& a : Args()) cmd += " " + sh_quote(a);
  cmd += "; rc=$?; wait; exit $rc";
  auto r = run_shell(cmd);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(strip_bom(r.err), "");
  EXPECT_EQ(Query("SELECT count(*) FROM IndexData"), "3\n");
}

TEST_F(SQLiteCliTest, ReadOnlyFileFailsWithoutLosingRows) {
  ASSERT_EQ(List().exit_code, 0);
  const std::string before = Query("SELECT * FROM IndexData ORDER BY ID");
  fTmp.write("root/c.txt", "changed");
  // With the file read-only, the changed c.txt has to fail on its UPDATE.
  ASSERT_EQ(chmod(fDb.c_str(), 0444), 0);
  // Root writes read-only files: run as nobody then, in a tree nobody can read.
  std::string prefix = "TZ=UTC LC_ALL=C ";
  std::string exe = TRAVANEL_EXE;
  if (geteuid() == 0) {
    // A copy in the temporary folder, with these folders opened to 0755, lets uid 65534 run the
    // program and read the tree.
    exe = fTmp / "travanel";
    std::filesystem::copy_file(TRAVANEL_EXE, exe);
    for (const auto& folder : {fTmp.path(), fTmp / "db", fTmp / "db/sub", fRoot})
      chmod(folder.c_str(), 0755);
    prefix += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  std::string cmd = prefix + sh_quote(exe);
  for (const auto& a : Args()) cmd += " " + sh_quote(a);
  auto r = run_shell(cmd);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  auto lines = messages(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_NE(lines[0].find("attempt to write a readonly database on sql: 'UPDATE IndexData SET "),
            std::string::npos)
      << lines[0];
  // The failed run must leave every stored row exactly as it was before.
  EXPECT_EQ(Query("SELECT * FROM IndexData ORDER BY ID"), before);
}

// A run killed at any moment leaves a sound file: the rows of the runs before, plus whole
// groups of its own at most; the next run completes it and keeps the IDs.
TEST_F(SQLiteCliTest, KilledRunLeavesASoundFile) {
  ASSERT_EQ(List().exit_code, 0);
  const std::string before = Query("SELECT ID, FullPath FROM IndexData ORDER BY ID");
  for (int i = 0; i < 20000; ++i) fTmp.write("root/many/f" + std::to_string(i), "");
  std::string cmd = "TZ=UTC LC_ALL=C " + sh_quote(TRAVANEL_EXE);
  for (const auto& a : Args()) cmd += " " + sh_quote(a);
  for (const char* delay : {"0.02", "0.1", "0.3"}) {
    SCOPED_TRACE(delay);
    // exec makes $! the listing process itself, so kill -9 stops it after each delay without any
    // cleanup.
    run_shell("( exec " + cmd + " >/dev/null 2>&1 ) & pid=$!; sleep " + delay +
              "; kill -9 $pid; wait $pid");
    // After each kill the file must pass the integrity check, hold no duplicate path, and keep the
    // first two IDs.
    EXPECT_EQ(Query("PRAGMA integrity_check"), "ok\n");
    const std::string counts = Query("SELECT count(*) = count(DISTINCT FullPath) FROM IndexData");
    EXPECT_EQ(counts, "1\n");
    EXPECT_EQ(Query("SELECT ID, FullPath FROM IndexData WHERE ID <= 2 ORDER BY ID"), before);
  }
  EXPECT_EQ(List().exit_code, 0);
  // The completing run adds the rows the killed runs left out: 20000 files plus the two from SetUp
  // make 20002, each path once.
  EXPECT_EQ(Query("SELECT count(*), count(DISTINCT FullPath) FROM IndexData"), "20002|20002\n");
  EXPECT_EQ(Query("SELECT ID, FullPath FROM IndexData WHERE ID <= 2 ORDER BY ID"), before);
}

TEST_F(SQLiteCliTest, ExistingFileWithoutTheTableEndsWithExitCodeOne) {
  // A file that already exists but lacks IndexData, created beforehand with a different table.
  ASSERT_EQ(run_shell("mkdir -p " + sh_quote(fTmp / "db/sub") + " && sqlite3 " + sh_quote(fDb) +
                      " 'CREATE TABLE Other (x)'")
                .exit_code,
            0);
  auto r = List();
  EXPECT_EQ(r.exit_code, 1);
  auto lines = messages(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_NE(lines[0].find("no such table: IndexData on sql: 'UPDATE IndexData SET "),
            std::string::npos)
      << lines[0];
  // The run creates no IndexData table here; the existing table stays the only one in the file.
  EXPECT_EQ(Query("SELECT name FROM sqlite_master"), "Other\n");
}

}  // namespace
}  // namespace travanel_test
