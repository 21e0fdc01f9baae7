#pragma once
// The progress of a long listing: one line on the terminal of standard error with the items
// listed, items per second, the time elapsed and the folder being read, redrawn a few times a
// second and erased at the end. Shown only where it harms nothing: standard error is a
// terminal, the rows go elsewhere (a file, a pipe, the database), no debug output.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qor::listing {

// Where the line goes and what times it; the console and a timer thread by default, fakes
// in tests.
struct TProgressSink {
  std::function<std::uint64_t()> Now;  // monotonic milliseconds
  std::function<std::size_t()> Columns;
  std::function<void(std::string_view)> Show;
  std::function<void()> Clear;
  // Calls pTick (from any thread) first after pFirstMs, then every pEveryMs, until the handle
  // it returns is released. Null: whoever holds the progress calls Tick.
  std::function<std::shared_ptr<void>(std::function<void()> pTick, std::uint64_t pFirstMs,
                                      std::uint64_t pEveryMs)>
      StartTimer;

  // The status line of standard error's terminal, the system's tick count, a timer thread.
  static TProgressSink Console();
};

// "12,345 items, 4,115/s, 0:03, /data/share/docs", at most pColumns - 1 columns wide (a full
// last column would wrap on some terminals): the folder loses its start first ("...share/docs").
// Control characters and invalid UTF-8 become "?", so no name can steer the terminal.
std::string FormatProgressLine(std::uint64_t pItems, std::uint64_t pElapsedMs,
                               std::string_view pFolder, std::size_t pColumns);

class TListingProgress {
 public:
  static constexpr std::uint64_t kFirstDrawMs = 500;  // short runs show nothing
  static constexpr std::uint64_t kRedrawMs = 250;

  // Inactive: Due never answers true.
  TListingProgress() = default;
  ~TListingProgress() { Finish(); }
  TListingProgress(const TListingProgress&) = delete;
  TListingProgress& operator=(const TListingProgress&) = delete;

  // Whether a listing shows its progress: standard error is a terminal, standard output is
  // not or the rows go into a database, no debug log, TRAVANEL_PROGRESS is not "0" and the
  // terminal is not "dumb".
  static bool Wanted(bool pIntoDatabase);

  // Starts counting and timing; from now on the line is drawn when due.
  void Start(TProgressSink pSink);
  // Once per item walked. On the hot path: one flag that the timer sets, read without a lock.
  bool Due() { return fDue.load(std::memory_order_relaxed) && TakeDue(); }
  void AddRow() { ++fRows; }
  // The line is due again (the timer calls it; any thread).
  void Tick() { fDue.store(true, std::memory_order_relaxed); }
  // Draws the line for the counts so far and the folder being read.
  void Show(std::string_view pFolder);
  // Stops the timer and erases the line, if drawn.
  void Finish();

 private:
  bool TakeDue();

  TProgressSink fSink;
  std::shared_ptr<void> fTimer;
  std::atomic<bool> fDue{false};
  bool fActive = false;
  bool fShown = false;
  std::uint64_t fRows = 0;
  std::uint64_t fStart = 0;
};

}  // namespace qor::listing
