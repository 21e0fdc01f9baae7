// The writer with the database target: cells as the target stores them, progress lines.
#include <gtest/gtest.h>

#include "listing/database_target.hpp"
#include "listing/sql_dump.hpp"
#include "listing/sqlite_query.hpp"
#include "listing/writer_fixture.hpp"
#include "support/test_support.hpp"

namespace travanel_test {
namespace {

using qor::listing::DatabaseTargetFactory;
using qor::listing::TSQLDump;

// 2024-03-01 12:00:00 UTC as a file time.
constexpr std::uint64_t kNoonFirstOfMarch = 1709294400ULL * 10000000ULL + 116444736000000000ULL;

// Runs the real writer with the database row target, then reads IndexData back from fDb.
class SQLiteWriterTest : public WriterFixture {
 protected:
  std::vector<std::string> Run(const TPrintTravanelParameters& pParameters) {
    {
      // The target of the run commits when it is released.
      auto services = Services();
      // Replaces the fixture's fake target, so rows go to the SQLite file named in SQLiteTarget.
      services.CreateRowTarget = DatabaseTargetFactory();
      TListingWriter writer(pParameters, services);
      writer.PrintListing();
    }
    // The read happens after the block, on a connection of its own.
    return Query("SELECT FullPath, Name, Size, LastChange, LastAccess FROM IndexData ORDER BY ID");
  }
  std::vector<std::string> Query(const std::string& pSQL) const { return QueryDatabase(fDb, pSQL); }
  // UseSeparator changes a process-wide setting, so the C settings are restored for the next test.
  void TearDown() override {
    qor::sysutils::SetFormatSettings(qor::sysutils::TFormatSettings::FromLocale("C"));
  }
  // The writer's and the process-wide list separator, as in a run.
  void UseSeparator(const std::string& pSeparator) {
    fSeparator = pSeparator;
    qor::sysutils::SetListSeparator(pSeparator);
  }
  TPrintTravanelParameters DbParams() {
    auto p = Columns({TViewType::vt_Name, TViewType::vt_Size, TViewType::vt_LastChange,
                      TViewType::vt_LastAccess});
    p.SQLiteTarget = fDb;
    return p;
  }

  TempDir fTmp;
  // fTmp is declared before fDb, so it is built first, as fDb's initializer needs.
  std::string fDb = fTmp / "list.db";
};

TEST_F(SQLiteWriterTest, DatesAsLocalSerialNumbersAndNamesEncoded) {
  UseSeparator(";");
  auto noon = TFakeItem::File("noon 1.txt", 5, kNoonFirstOfMarch);
  // A zero time stamp is stored as 0.0.
  noon.LastAccess = 0;
  fTree = {noon, TFakeItem::File("it's;x", 7, 0)};
  // The Name cell is percent-encoded (blank as %20, apostrophe as %27) while FullPath keeps the
  // raw name. The noon time stamp gives a serial number ending in .5.
  EXPECT_EQ(Run(DbParams()),
            (std::vector<std::string>{"/root/noon 1.txt|noon%201.txt|5|45352.5|0.0",
                                      "/root/it's;x|it%27s;x|7|0.0|0.0"}));
  EXPECT_EQ(Query("SELECT typeof(LastAccess) FROM IndexData LIMIT 1"),
            std::vector<std::string>{"real"});
  // Two rows print nothing: no progress line and no other output.
  EXPECT_EQ(fOut, "");
}

TEST_F(SQLiteWriterTest, OneProgressLinePerFiveHundredRows) {
  UseSeparator(";");
  for (int i = 0; i < 1000; ++i) fTree.push_back(TFakeItem::File("f" + std::to_string(i), i));
  auto rows = Run(DbParams());
  EXPECT_EQ(rows.size(), 1000u);
  // A progress line is written every 500 rows and ends with CR LF, so 1000 rows give two lines.
  EXPECT_EQ(fOut, "Processed elements: 500\r\nProcessed elements: 1000\r\n");
}

// The name holds both ',' and ';'. With each separator the dump must split where the writer
// joined, so the name stays whole.
TEST_F(SQLiteWriterTest, RowsSplitAtTheSeparatorTheWriterUsed) {
  for (const char* separator : {",", "\t", ";"}) {
    UseSeparator(separator);
    fTree = {TFakeItem::File("a,b;c", 3, kNoonFirstOfMarch)};
    // The failure message shows the separator's character code, because a tab is invisible.
    EXPECT_EQ(Run(DbParams()), std::vector<std::string>{"/root/a,b;c|a,b;c|3|45352.5|45352.5"})
        << static_cast<int>(separator[0]);
  }
}

}  // namespace
}  // namespace travanel_test
