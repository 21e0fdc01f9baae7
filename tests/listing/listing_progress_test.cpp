/*
 * Checks the progress line shown while a listing is written. FormatProgressLine is checked for its
 * text from given counts, times and widths. TListingProgress is then driven through a
 * TProgressSink whose clock, width, output and timer the test controls. The object draws only when
 * Due after a Tick, counts rows through AddRow, and must be Started before it can draw; Finish
 * erases a drawn line once and releases the timer. The last test runs a TListingWriter to see
 * which sink it requests, and that its rows stay unchanged.
 */
#include "listing/listing_progress.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing/writer_fixture.hpp"

namespace travanel_test {
namespace {

using qor::listing::FormatProgressLine;
using qor::listing::TListingProgress;
using qor::listing::TProgressSink;

// Rates are whole items per second, truncated: 1,234,567 items in 2500 ms give 493,826/s, and 100
// items in 3,725,000 ms give 0/s with the time shown as 1:02:05. The prefix "5 items, 5/s, 0:01, "
// takes 20 columns, so a width of 40 leaves 19 for the folder, which is cut at the front behind
// "...". At a width of 22 the folder and its comma go, and at 10 only the count fits. The two wide
// characters take four columns, so that folder needs a width of 27.
TEST(FormatProgressLine, CountsRateTimeAndFolderWithinTheWidth) {
  const std::string kLong = "/data/share/projects/2024/reports/";
  struct {
    std::uint64_t items, elapsed_ms;
    std::string folder;
    std::size_t columns;
    std::string expected;
  } cases[] = {
      {0, 0, "/data/", 80, "0 items, 0/s, 0:00, /data/"},
      {1234567, 2500, "/d/", 80, "1,234,567 items, 493,826/s, 0:02, /d/"},
      {100, 3725000, "/d/", 80, "100 items, 0/s, 1:02:05, /d/"},
      // The folder loses its start; the line stays one column short of the width.
      {5, 1000, kLong, 40, "5 items, 5/s, 0:01, ...ts/2024/reports/"},
      {5, 1000, kLong, 22, "5 items, 5/s, 0:01"},
      {5, 1000, kLong, 10, "5 items, "},
      {5, 1000, kLong, 0, ""},
      // Nothing that could steer the terminal passes.
      {1, 1000, "/a\x1b[2J\n\t/", 80, "1 items, 1/s, 0:01, /a?[2J?\?/"},
      {1, 1000,
       "/\xC2\x9B"
       "1m/\xFF/",
       80, "1 items, 1/s, 0:01, /??1m/?/"},
      // Valid UTF-8 stays; wide characters count two columns.
      {1, 1000, "/caf\xC3\xA9/", 80, "1 items, 1/s, 0:01, /caf\xC3\xA9/"},
      {1, 1000, "/\xE6\x97\xA5\xE6\x9C\xAC/", 26, "1 items, 1/s, 0:01, .../"},
      {1, 1000, "/\xE6\x97\xA5\xE6\x9C\xAC/", 27, "1 items, 1/s, 0:01, /\xE6\x97\xA5\xE6\x9C\xAC/"},
  };
  for (const auto& c : cases) {
    std::string line = FormatProgressLine(c.items, c.elapsed_ms, c.folder, c.columns);
    EXPECT_EQ(line, c.expected) << c.folder << " in " << c.columns;
  }
}

// A clock the test moves, and the lines drawn; the test ticks the progress itself.
struct FakeTerminal {
  // Starts at 1000 ms, so the expected times show that elapsed time is measured from Start and not
  // from zero.
  std::uint64_t now = 1000;
  std::vector<std::string> drawn;
  int cleared = 0;

  TProgressSink Sink() {
    TProgressSink sink;
    sink.Now = [this] { return now; };
    // A fixed width of 80 columns, so the lines in these tests are never cut.
    sink.Columns = [] { return std::size_t{80}; };
    sink.Show = [this](std::string_view pLine) { drawn.emplace_back(pLine); };
    sink.Clear = [this] { ++cleared; };
    return sink;
  }
};

// Walks pItems items as the writer does; returns how often the line was drawn.
int walk(TListingProgress& pProgress, int pItems) {
  int drawn = 0;
  for (int i = 0; i < pItems; ++i) {
    pProgress.AddRow();
    // Due is asked after each row, as the writer does.
    if (pProgress.Due()) {
      ++drawn;
      pProgress.Show("/f/");
    }
  }
  return drawn;
}

TEST(ListingProgress, InactiveNeverDue) {
  TListingProgress progress;
  progress.Tick();
  EXPECT_EQ(walk(progress, 10), 0);
}

TEST(ListingProgress, OneLinePerTickWithCountsSinceStartThenErased) {
  FakeTerminal terminal;
  TListingProgress progress;
  progress.Start(terminal.Sink());
  EXPECT_EQ(walk(progress, 100), 0);  // no tick yet: a short run shows nothing
  terminal.now += 2000;
  progress.Tick();
  progress.Tick();
  // Two ticks still give one draw. The line reads 101 items because it is drawn right after the
  // first row of this walk, and 101 rows over the 2000 ms since Start give 50/s after truncation.
  EXPECT_EQ(walk(progress, 100), 1);
  EXPECT_EQ(terminal.drawn, std::vector<std::string>{"101 items, 50/s, 0:02, /f/"});
  EXPECT_EQ(terminal.cleared, 0);
  progress.Finish();
  EXPECT_EQ(terminal.cleared, 1);
  // A second Finish clears nothing more.
  progress.Finish();
  EXPECT_EQ(terminal.cleared, 1);
  // After the end a late tick draws nothing.
  progress.Tick();
  EXPECT_EQ(walk(progress, 10), 0);
}

TEST(ListingProgress, NothingToEraseWhenNeverDrawn) {
  FakeTerminal terminal;
  {
    TListingProgress progress;
    progress.Start(terminal.Sink());
    walk(progress, 10);
  }
  // Destroying an object that never drew does not call Clear.
  EXPECT_EQ(terminal.cleared, 0);
}

TEST(ListingProgress, TimerTicksUntilReleased) {
  FakeTerminal terminal;
  auto sink = terminal.Sink();
  std::function<void()> tick;
  std::uint64_t first = 0, every = 0;
  int released = 0;
  sink.StartTimer = [&](std::function<void()> pTick, std::uint64_t pFirstMs,
                        std::uint64_t pEveryMs) {
    tick = std::move(pTick);
    first = pFirstMs;
    every = pEveryMs;
    // The deleter of the null handle counts releases, which shows that Finish drops the timer
    // exactly once.
    return std::shared_ptr<void>(nullptr, [&](void*) { ++released; });
  };
  TListingProgress progress;
  progress.Start(std::move(sink));
  EXPECT_EQ(first, TListingProgress::kFirstDrawMs);
  EXPECT_EQ(every, TListingProgress::kRedrawMs);
  // Calling the stored callback acts as the timer firing.
  tick();
  EXPECT_EQ(walk(progress, 3), 1);
  progress.Finish();
  EXPECT_EQ(released, 1);
}

using ListingWriterProgressTest = WriterFixture;

TEST_F(ListingWriterProgressTest, ShowsRowsAndTheFolderOfTheItemAndEndsErased) {
  fTree = {TFakeItem::File("a", 1, 0), TFakeItem::File("b", 1, 0)};
  FakeTerminal terminal;
  std::vector<bool> asked;
  auto services = Services();
  services.GetProgressSink = [&](bool pIntoDatabase) -> std::optional<TProgressSink> {
    asked.push_back(pIntoDatabase);
    auto sink = terminal.Sink();
    // Due at once: the line shows the first item's folder.
    sink.StartTimer = [](std::function<void()> pTick, std::uint64_t, std::uint64_t) {
      // Ticking inside StartTimer makes the first item due at once. It is drawn before that row is
      // counted, hence 0 items and 0:00 with the fake clock unmoved.
      pTick();
      return std::shared_ptr<void>();
    };
    return sink;
  };
  auto p = Columns({TViewType::vt_Name});
  TListingWriter writer(p, services);
  writer.PrintListing();

  // The sink is requested once per PrintListing, with false for text output.
  EXPECT_EQ(asked, std::vector<bool>{false});
  EXPECT_EQ(terminal.drawn, std::vector<std::string>{"0 items, 0/s, 0:00, /root/"});
  EXPECT_EQ(terminal.cleared, 1);
  // The rows are untouched by it.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"\"a\"", "\"b\""}));

  p.SQLiteTarget = "/db.sqlite";
  TListingWriter(p, services).PrintListing();
  // With a database target the writer asks for the sink with true.
  EXPECT_EQ(asked, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace travanel_test
