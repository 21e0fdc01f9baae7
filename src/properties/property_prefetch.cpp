#include "properties/property_prefetch.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/files.hpp"
#include "platform/system.hpp"

namespace qor::properties {

namespace {

struct TSlot {
  std::size_t fIndex = 0;  // in the folder's order
  std::string fPath;
  TPropertyPrefetch::TRead fRead;
  enum class TState { tsWaiting, tsReading, tsDone } fState = TState::tsWaiting;
  TPropertyValues fValues;
  std::exception_ptr fError;
};

class TPrefetcher {
 public:
  static TPrefetcher& Instance() {
    if (auto* made = sInstance.load(std::memory_order_acquire)) return *made;
    std::lock_guard guard(sMaking);
    if (sInstance.load(std::memory_order_relaxed) == nullptr) {
      // Never destroyed: workers may still wait on it while the process ends.
      auto* made = new TPrefetcher();
      made->fStopped = sStopRequested;
      sInstance.store(made, std::memory_order_release);
    }
    return *sInstance.load(std::memory_order_relaxed);
  }

  // Stops the prefetcher if one was made; one made later starts stopped. A listing that reads
  // no properties never builds one (nor asks for the number of cores).
  static void StopAny() {
    TPrefetcher* made;
    {
      std::lock_guard guard(sMaking);
      sStopRequested = true;
      made = sInstance.load(std::memory_order_relaxed);
    }
    if (made != nullptr) made->Stop();
  }

  TPropertyValues Values(const std::string& pPath, const TPropertyPrefetch::TRead& pRead,
                         const TPropertyPrefetch::TWanted& pWanted) {
    std::unique_lock lock(fLock);
    if (fStopped) {
      lock.unlock();
      return pRead(pPath);
    }
    const auto slash = pPath.find_last_of(platform::kPathDelimiter);
    if (slash == std::string::npos) {
      lock.unlock();
      return pRead(pPath);
    }
    const std::string folder = pPath.substr(0, slash + 1);
    if (folder != fFolder) List(folder, pWanted);
    auto at = fIndex.find(pPath.substr(slash + 1));
    if (at == fIndex.end()) {
      lock.unlock();
      return pRead(pPath);
    }
    const std::size_t index = at->second;
    // Files before this one were passed by (filtered out): their values go.
    while (!fSlots.empty() && fSlots.front()->fIndex < index) fSlots.pop_front();
    std::shared_ptr<TSlot> mine;
    if (!fSlots.empty() && fSlots.front()->fIndex == index) {
      mine = fSlots.front();
      fSlots.pop_front();
    }
    Queue(index + 1, pRead);
    if (!mine || mine->fState == TSlot::TState::tsWaiting) {
      // Not begun: read here, while the workers go on with the next ones.
      if (mine) mine->fState = TSlot::TState::tsReading;
      lock.unlock();
      return pRead(pPath);
    }
    // While a worker reads it, the walk reads the next file no one has begun.
    while (mine->fState != TSlot::TState::tsDone) {
      if (auto other = NextWaiting())
        ReadSlot(lock, *other);
      else
        fDone.wait(lock);
    }
    if (mine->fError) std::rethrow_exception(mine->fError);
    return std::move(mine->fValues);
  }

  void Stop() {
    std::unique_lock lock(fLock);
    fStopped = true;
    fSlots.clear();
    fWork.notify_all();
    fDone.wait(lock, [&] { return fReading == 0; });
  }

 private:
  TPrefetcher() {
    // TRAVANEL_PROPERTY_READ_AHEAD=0 reads every file on the walking thread (benchmarks).
    const unsigned cores = std::thread::hardware_concurrency();
    fWorkers =
        cores > 1 &&
                platform::environment_variable("TRAVANEL_PROPERTY_READ_AHEAD").value_or("") != "0"
            ? cores
            : 0;
  }

  // The files of pFolder the reader wants, in the order the folder lists them.
  void List(const std::string& pFolder, const TPropertyPrefetch::TWanted& pWanted) {
    fFolder = pFolder;
    fSlots.clear();
    fNames.clear();
    fIndex.clear();
    if (fWorkers == 0) return;
    auto fd = platform::OpenFolderAt(platform::kCurrentFolderFd, pFolder);
    if (!fd) return;
    platform::TDirectoryBatch batch;
    for (;;) {
      auto more = batch.Read(fd->get());
      if (!more || !more.value()) break;
      platform::TDirEntry entry;
      while (batch.NextEntry(entry)) {
        if (entry.fType == platform::TEntryType::etDirectory || entry.fName == "." ||
            entry.fName == "..")
          continue;
        std::string name(entry.fName);
        if (!pWanted(name)) continue;
        fIndex.emplace(name, fNames.size());
        fNames.push_back(std::move(name));
      }
    }
  }

  // Hands the files from pFrom on to the workers, up to the window.
  void Queue(std::size_t pFrom, const TPropertyPrefetch::TRead& pRead) {
    std::size_t next = fSlots.empty() ? pFrom : fSlots.back()->fIndex + 1;
    unsigned added = 0;
    while (fSlots.size() < TPropertyPrefetch::kWindow && next < fNames.size()) {
      ++added;
      auto slot = std::make_shared<TSlot>();
      slot->fIndex = next;
      slot->fPath = fFolder + fNames[next];
      slot->fRead = pRead;
      fSlots.push_back(std::move(slot));
      ++next;
    }
    StartWorkers();
    // One worker per new file: waking all for one file costs more than it reads.
    for (unsigned i = 0; i < added && i < fIdle; ++i) fWork.notify_one();
  }

  void StartWorkers() {
    while (fThreads < fWorkers) {
      try {
        std::thread([this] { Work(); }).detach();
        ++fThreads;
      } catch (const std::system_error&) {
        fWorkers = fThreads;  // no more threads to be had: the walk reads the rest itself
      }
    }
  }

  void Work() {
    std::unique_lock lock(fLock);
    for (;;) {
      std::shared_ptr<TSlot> slot;
      ++fIdle;
      fWork.wait(lock, [&] { return (slot = NextWaiting()) != nullptr; });
      --fIdle;
      ReadSlot(lock, *slot);
    }
  }

  // Reads a waiting file without the lock held; the slot keeps the outcome.
  void ReadSlot(std::unique_lock<std::mutex>& pLock, TSlot& pSlot) {
    pSlot.fState = TSlot::TState::tsReading;
    ++fReading;
    pLock.unlock();
    TPropertyValues values;
    std::exception_ptr error;
    try {
      values = pSlot.fRead(pSlot.fPath);
    } catch (...) {
      error = std::current_exception();
    }
    pLock.lock();
    pSlot.fValues = std::move(values);
    pSlot.fError = error;
    pSlot.fState = TSlot::TState::tsDone;
    --fReading;
    fDone.notify_all();
  }

  // The first file not begun, in the folder's order.
  std::shared_ptr<TSlot> NextWaiting() {
    if (fStopped) return nullptr;
    for (auto& slot : fSlots)
      if (slot->fState == TSlot::TState::tsWaiting) return slot;
    return nullptr;
  }

  std::mutex fLock;
  std::condition_variable fWork;
  std::condition_variable fDone;
  std::string fFolder;
  std::vector<std::string> fNames;
  std::unordered_map<std::string, std::size_t> fIndex;
  std::deque<std::shared_ptr<TSlot>> fSlots;
  unsigned fWorkers = 0;
  unsigned fThreads = 0;
  unsigned fReading = 0;
  unsigned fIdle = 0;  // workers waiting for a file
  bool fStopped = false;

  static inline std::atomic<TPrefetcher*> sInstance{nullptr};
  static inline std::mutex sMaking;
  static inline bool sStopRequested = false;  // under sMaking
};

}  // namespace

TPropertyValues TPropertyPrefetch::Values(const std::string& pPath, const TRead& pRead,
                                          const TWanted& pWanted) {
  return TPrefetcher::Instance().Values(pPath, pRead, pWanted);
}

void TPropertyPrefetch::Stop() { TPrefetcher::StopAny(); }

}  // namespace qor::properties
