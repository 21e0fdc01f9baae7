#include "listing/listing_progress.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "diagnostics/console.hpp"
#include "diagnostics/debug.hpp"
#include "platform/system.hpp"
#include "sysutils/command_line.hpp"

namespace qor::listing {

namespace {

// One character of the folder as the terminal shows it.
struct TCell {
  std::string fText;
  std::size_t fColumns;
};

// Length of the UTF-8 sequence at pText[pPos], 0 when it is invalid or a C1 control.
std::size_t valid_sequence(std::string_view pText, std::size_t pPos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(pText[i]); };
  unsigned char lead = byte(pPos);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    if (lead == 0xC2) low = 0xA0;  // U+0080..U+009F are controls
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0 || pPos + length > pText.size()) return 0;
  if (byte(pPos + 1) < low || byte(pPos + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(pPos + i) < 0x80 || byte(pPos + i) > 0xBF) return 0;
  return length;
}

std::vector<TCell> terminal_cells(std::string_view pText) {
  std::vector<TCell> cells;
  for (std::size_t pos = 0; pos < pText.size();) {
    auto c = static_cast<unsigned char>(pText[pos]);
    if (c < 0x80) {
      cells.push_back({std::string(1, c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c)), 1});
      ++pos;
      continue;
    }
    std::size_t length = valid_sequence(pText, pos);
    if (length == 0) {
      cells.push_back({"?", 1});
      ++pos;
      continue;
    }
    // From U+1100 on many characters take two columns; counting all of them so keeps the
    // line from wrapping at the cost of a few columns.
    const auto second = static_cast<unsigned char>(pText[pos + 1]);
    const bool wide = length == 4 || (length == 3 && (c > 0xE1 || (c == 0xE1 && second >= 0x84)));
    cells.push_back({std::string(pText.substr(pos, length)), wide ? 2u : 1u});
    pos += length;
  }
  return cells;
}

std::string grouped(std::uint64_t pValue) {
  std::string digits = std::to_string(pValue);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string two_digits(std::uint64_t pValue) {
  return (pValue < 10 ? "0" : "") + std::to_string(pValue);
}

std::string elapsed_text(std::uint64_t pMs) {
  std::uint64_t seconds = pMs / 1000;
  std::uint64_t hours = seconds / 3600, minutes = seconds / 60 % 60;
  if (hours > 0)
    return std::to_string(hours) + ":" + two_digits(minutes) + ":" + two_digits(seconds % 60);
  return std::to_string(minutes) + ":" + two_digits(seconds % 60);
}

// Calls its function first after pFirstMs, then every pEveryMs, on a thread of its own, until
// destroyed.
class TTicker {
 public:
  TTicker(std::function<void()> pTick, std::uint64_t pFirstMs, std::uint64_t pEveryMs)
      : fTick(std::move(pTick)), fThread([this, pFirstMs, pEveryMs] { Run(pFirstMs, pEveryMs); }) {}
  ~TTicker() {
    {
      std::lock_guard lock(fLock);
      fStop = true;
    }
    fWake.notify_one();
    fThread.join();
  }
  TTicker(const TTicker&) = delete;
  TTicker& operator=(const TTicker&) = delete;

 private:
  void Run(std::uint64_t pFirstMs, std::uint64_t pEveryMs) {
    std::unique_lock lock(fLock);
    auto wait = std::chrono::milliseconds(pFirstMs);
    while (!fWake.wait_for(lock, wait, [this] { return fStop; })) {
      fTick();
      wait = std::chrono::milliseconds(pEveryMs);
    }
  }

  std::function<void()> fTick;
  std::mutex fLock;
  std::condition_variable fWake;
  bool fStop = false;
  std::thread fThread;  // last: starts when everything above is ready
};

}  // namespace

std::string FormatProgressLine(std::uint64_t pItems, std::uint64_t pElapsedMs,
                               std::string_view pFolder, std::size_t pColumns) {
  const std::size_t limit = pColumns > 0 ? pColumns - 1 : 0;
  const std::uint64_t rate = pElapsedMs > 0 ? pItems * 1000 / pElapsedMs : 0;
  std::string line =
      grouped(pItems) + " items, " + grouped(rate) + "/s, " + elapsed_text(pElapsedMs);
  if (line.size() >= limit) return line.substr(0, limit);  // plain ASCII so far

  const std::string_view kSeparator = ", ", kCut = "...";
  std::size_t room = limit - line.size();
  if (room < kSeparator.size() + kCut.size() + 1) return line;
  room -= kSeparator.size();
  auto cells = terminal_cells(pFolder);
  std::size_t width = 0;
  for (const auto& cell : cells) width += cell.fColumns;
  std::size_t first = 0;
  if (width > room) {
    // Keep the end of the path: the folder's own name says most.
    while (first < cells.size() && width + kCut.size() > room) width -= cells[first++].fColumns;
  }
  line += kSeparator;
  if (first > 0) line += kCut;
  for (std::size_t i = first; i < cells.size(); ++i) line += cells[i].fText;
  return line;
}

TProgressSink TProgressSink::Console() {
  TProgressSink sink;
  sink.Now = [] { return platform::tick_count(); };
  sink.Columns = [] { return diagnostics::TConsole::ErrorConsoleColumns(); };
  sink.Show = [](std::string_view pLine) { diagnostics::TConsole::ShowStatus(pLine); };
  sink.Clear = [] { diagnostics::TConsole::ClearStatus(); };
  sink.StartTimer = [](std::function<void()> pTick, std::uint64_t pFirstMs,
                       std::uint64_t pEveryMs) -> std::shared_ptr<void> {
    return std::make_shared<TTicker>(std::move(pTick), pFirstMs, pEveryMs);
  };
  return sink;
}

bool TListingProgress::Wanted(bool pIntoDatabase) {
  using diagnostics::TConsole;
  if (!TConsole::IsErrorConsole()) return false;
  // Rows on the same terminal would tear the line apart at every row.
  if (!pIntoDatabase && !TConsole::IsOutputRedirected()) return false;
  if (diagnostics::TDebug::DebugEnabled() || sysutils::HasSwitch("DEBUG")) return false;
  if (platform::environment_variable("TRAVANEL_PROGRESS") == "0") return false;
  return platform::environment_variable("TERM") != "dumb";
}

void TListingProgress::Start(TProgressSink pSink) {
  Finish();
  fSink = std::move(pSink);
  fActive = true;
  fRows = 0;
  fStart = fSink.Now();
  if (fSink.StartTimer) fTimer = fSink.StartTimer([this] { Tick(); }, kFirstDrawMs, kRedrawMs);
}

bool TListingProgress::TakeDue() {
  fDue.store(false, std::memory_order_relaxed);
  return fActive;
}

void TListingProgress::Show(std::string_view pFolder) {
  if (!fActive) return;
  fSink.Show(FormatProgressLine(fRows, fSink.Now() - fStart, pFolder, fSink.Columns()));
  fShown = true;
}

void TListingProgress::Finish() {
  // The timer's thread is gone before the flag is cleared for the last time.
  fTimer.reset();
  fDue.store(false, std::memory_order_relaxed);
  if (fShown) fSink.Clear();
  fShown = false;
  fActive = false;
}

}  // namespace qor::listing
