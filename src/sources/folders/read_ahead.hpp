#pragma once
// Read-ahead of a depth-first walk on a small pool of worker threads. The walk's order is
// fixed (a folder's own entry order, subfolders entered where they appear), so the workers
// keep a plan of the folders ahead in that order and each takes the first step nobody is on:
// opening a folder and reading its first batch, or reading a folder's next batch once the
// subfolders of its earlier batches are taken. So several folders are read at once, never
// further ahead than a bounded stretch. Every entry is examined with one statx of the fields
// the walk asks for, and the results are queued per folder. The walk takes them in order, or
// reads a folder itself when the workers left it out (an error on opening, a level too deep,
// no descriptor to spare); so everything the walk reports it still meets itself, at the same
// point. A subtree the walk skips is dropped by it, and the workers notice and leave it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files.hpp"

namespace qor::enumerators {

class TReadAheadFolder;
class TReadAheadState;

// One folder entry as the worker met it.
struct TReadAheadEntry {
  std::uint32_t fNameOffset = 0;
  std::uint32_t fNameLength = 0;
  platform::TEntryType fType = platform::TEntryType::etUnknown;
  // Who examines it, once published: changed only through std::atomic_ref.
  std::uint8_t fExamination = 0;
  // Filled by whichever thread examines the entry (TReadAheadChunk::Examined).
  bool fStatOk = false;        // fStat holds the fields of its fMask
  bool fLinkToFolder = false;  // a symbolic link whose target is a folder
  platform::TFileStat fStat;
  // The subfolder, read ahead too; null when the walk has to read it itself.
  std::shared_ptr<TReadAheadFolder> fFolder;
};

// The storage of a batch's entries and names, reused from batch to batch: allocated on a
// worker and freed on the walk's thread, it kept the shared heap busy.
struct TReadAheadStorage {
  std::vector<TReadAheadEntry> fEntries;
  std::string fNames;  // the entries' names, back to back
};

// The entries of one directory batch, published as soon as their names are read. Their stat
// calls are shared: the worker examines entries while it has nothing more urgent to do, the
// walk examines the ones it reaches first. Counts against the budget while it lives.
class TReadAheadChunk {
 public:
  TReadAheadChunk(std::shared_ptr<platform::TFileDescriptor> pFolder, std::uint32_t pStatFields,
                  TReadAheadStorage pStorage = {})
      : fFolder(std::move(pFolder)),
        fStatFields(pStatFields),
        fEntries(std::move(pStorage.fEntries)),
        fNames(std::move(pStorage.fNames)) {}
  ~TReadAheadChunk();
  TReadAheadChunk(const TReadAheadChunk&) = delete;
  TReadAheadChunk& operator=(const TReadAheadChunk&) = delete;

  // Adds an entry (before the chunk is published); pExamine examines it at once.
  // pStat: the entry's fields as the batch carries them (null: examined by a stat call).
  TReadAheadEntry& Add(std::string_view pName, platform::TEntryType pType, bool pExamine,
                       const platform::TFileStat* pStat = nullptr);
  std::size_t Size() const { return fEntries.size(); }
  TReadAheadEntry& Entry(std::size_t pIndex) { return fEntries[pIndex]; }
  std::string_view Name(const TReadAheadEntry& pEntry) const {
    return std::string_view(fNames).substr(pEntry.fNameOffset, pEntry.fNameLength);
  }
  // The descriptor of the folder, open while the chunk lives.
  int FolderFd() const { return fFolder->get(); }

  // The entry once examined: by this thread, or by another one when it is done; while
  // another one is on it, a copy examined here into pScratch.
  const TReadAheadEntry& Examined(std::size_t pIndex, TReadAheadEntry& pScratch);
  // Examines the entry when no thread has begun it; false when one has.
  bool TryExamine(std::size_t pIndex);

 private:
  friend class TReadAheadState;
  enum : std::uint8_t { kOpen, kBegun, kDone };
  void Examine(TReadAheadEntry& pEntry);

  std::shared_ptr<platform::TFileDescriptor> fFolder;
  std::uint32_t fStatFields;
  std::vector<TReadAheadEntry> fEntries;
  std::string fNames;                       // the entries' names, back to back
  std::shared_ptr<TReadAheadState> fState;  // set when published
};

// A folder read ahead: its chunks in order, then its end.
class TReadAheadFolder {
 public:
  explicit TReadAheadFolder(std::shared_ptr<TReadAheadState> pState) : fState(std::move(pState)) {}

  enum class TTake { ttChunk, ttEnd, ttNotRead };
  // The next chunk, waiting for the workers while it is on its way; ttEnd after the last one,
  // ttNotRead when the workers left the folder to the walk (never after a chunk).
  TTake Take(std::shared_ptr<TReadAheadChunk>& pChunk);
  // The walk needed stat fields beyond the prepared ones: later batches bring them.
  void Want(std::uint32_t pFields);

 private:
  friend class TReadAheadState;
  std::shared_ptr<TReadAheadState> fState;
  // Guarded by the state's lock.
  std::list<std::shared_ptr<TReadAheadChunk>> fChunks;
  bool fDone = false;
  bool fNotRead = false;
  bool fTaken = false;
};

// Owns the worker threads of one walk; destroying it stops and joins them.
class TReadAhead {
 public:
  // Starts reading ahead the folder open at pFolder (a descriptor the workers own; reading
  // continues from its position), asking statx for pStatFields first; children open with
  // pOptions.
  TReadAhead(platform::TFileDescriptor pFolder, platform::TOpenFolderOptions pOptions,
             std::uint32_t pStatFields);
  ~TReadAhead();
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  const std::shared_ptr<TReadAheadFolder>& Root() const { return fRoot; }

  // Whether walks read ahead: TRAVANEL_READ_AHEAD=0 turns it off, 1 on; by default on with
  // more than one processor.
  static bool Enabled();
  // Worker threads: two per processor, at least four and at most eight, a disk answering more
  // requests at once than a processor count tells; all but the first are spares until eight
  // steps waited for the device (a thread's waits, where the system counts them, else a step's
  // time): warm, one worker beside the walk is faster than several on two cores. TRAVANEL_READ_AHEAD_WORKERS sets another number (1 to 8), all of
  // them working from the start (pChosen: set so).
  static std::size_t Workers(bool* pChosen = nullptr);
  // Worker threads started in the process so far (for tests).
  static std::size_t StartedWorkers();
  // Prepared entries, name bytes and batches held at most (each batch holds its folder's
  // descriptor), beyond what the walk itself holds.
  static constexpr std::size_t kMaxEntries = 8192;
  static constexpr std::size_t kMaxNameBytes = 512 * 1024;
  static constexpr std::size_t kMaxChunks = 256;

 private:
  std::shared_ptr<TReadAheadState> fState;
  std::shared_ptr<TReadAheadFolder> fRoot;
  std::vector<std::thread> fThreads;
};

// What the workers and the walk share: one lock for the plan, the folders' queues, the budget
// and the fields asked for.
class TReadAheadState : public std::enable_shared_from_this<TReadAheadState> {
 public:
  explicit TReadAheadState(std::uint32_t pStatFields) : fStatFields(pStatFields) {}
  ~TReadAheadState();

  std::uint32_t StatFields() const { return fStatFields.load(std::memory_order_relaxed); }
  void Want(std::uint32_t pFields) { fStatFields.fetch_or(pFields, std::memory_order_relaxed); }
  void Stop();
  bool Stopped() const { return fStop.load(std::memory_order_relaxed); }
  // After the workers are joined: what the plan still holds goes.
  void DropPlan();

  // Set up before the workers start: the root folder, open at pFd, and the limits: batches
  // held at most, and with a waiting walk; folders the workers keep open at most, and the
  // deepest level they read.
  void Plan(std::shared_ptr<TReadAheadFolder> pRoot, platform::TFileDescriptor pFd,
            platform::TOpenFolderOptions pOptions);
  void SetLimits(std::size_t pMaxChunks, std::size_t pHardMaxChunks, std::size_t pMaxOpen,
                 std::size_t pMaxDepth);
  // Counts a worker in before its thread starts (false: stopped), or out when none started.
  void AddWorker(bool pAdd);
  // Workers to start once steps show that the device makes readers wait (set before the first
  // worker starts); their threads, for joining once stopped (none start after that).
  void SetSpares(std::size_t pCount) { fSpares = pCount; }
  std::vector<std::thread> TakeSpareThreads();
  // Storage for a new batch: a released one, or a new one.
  TReadAheadStorage NewStorage();
  // One worker's loop, until the plan is done or the state stopped.
  void RunWorker();

  // The walk's side.
  TReadAheadFolder::TTake Take(TReadAheadFolder& pFolder, std::shared_ptr<TReadAheadChunk>& pChunk);
  void Release(TReadAheadChunk& pChunk);

 private:
  struct TNode;
  struct TTask;
  // Batches a worker published, with the next entry to examine; newest last.
  using TExamineList = std::deque<std::pair<std::shared_ptr<TReadAheadChunk>, std::size_t>>;
  // Chunks and ends published before a waiting walk is woken.
  static constexpr std::uint64_t kWakeAhead = 32;

  bool OverBudget() const;
  // Whether the budget has room for a run of batches again: workers stopped by it wait for
  // that (examining entries meanwhile), not for every batch the walk lets go of, which would
  // wake one for each. Never true over the budget (a worker would spin between the two).
  bool Refill() const;
  // Under fLock: the first step of the plan in the walk's order that a worker may take.
  // pRefused: there is one, but not within the budget.
  bool NextTask(TTask& pTask, bool& pRefused, std::vector<std::shared_ptr<TNode>>& pDropped);
  // Takes the step, then hands its results over under the lock.
  // pChildren: the worker's scratch list of a folder's subfolders.
  void Work(TTask& pTask, platform::TDirectoryBatch& pBatch, TExamineList& pExamine,
            std::vector<std::shared_ptr<TNode>>& pChildren);
  bool Find(const std::shared_ptr<TNode>& pNode, bool& pBusyBefore, TTask& pTask,
            std::vector<std::shared_ptr<TNode>>& pDropped);
  void Drop(const std::shared_ptr<TNode>& pNode, std::vector<std::shared_ptr<TNode>>& pDropped);
  void Publish(TReadAheadFolder& pFolder, std::shared_ptr<TReadAheadChunk> pChunk);
  void Finish(TReadAheadFolder& pFolder, bool pNotRead);
  void Progress();
  void WakeWalkIfReady();

  std::mutex fLock;
  std::condition_variable fWorkerWakeup;
  std::condition_variable fWalkWakeup;
  // The spares start once steps waited for the device: folders in the page cache are read
  // faster by one worker beside the walk than by several competing for two cores, and a
  // thread never started costs nothing (a run of many small roots starts one per root).
  void StartSpares();
  std::size_t fSpares = 0;
  std::vector<std::thread> fSpareThreads;
  std::atomic<bool> fSlowDevice{false};
  std::size_t fSlowSteps = 0;    // of the current window
  std::size_t fWindowSteps = 0;
  std::atomic<bool> fWalkWaiting{false};
  TReadAheadFolder* fAwaited = nullptr;  // the folder a waiting walk waits for
  bool fWorkerDone = false;              // every worker has ended
  std::size_t fLiveWorkers = 0;
  std::atomic<std::size_t> fIdleWorkers{0};
  std::shared_ptr<TNode> fPlan;  // null once every folder is read
  platform::TOpenFolderOptions fOptions;
  std::size_t fMaxChunks = TReadAhead::kMaxChunks;
  std::size_t fHardMaxChunks = 2 * TReadAhead::kMaxChunks;
  std::size_t fMaxOpen = 64;
  std::size_t fMaxDepth = 64;
  std::size_t fOpenFolders = 0;  // plan folders holding a descriptor, or about to
  std::atomic<std::size_t> fInFlight{0};  // steps taken and not yet done (each may add a batch)
  std::uint64_t fProgress = 0;
  std::uint64_t fWakeAt = 0;
  std::atomic<bool> fStop{false};
  std::atomic<std::uint32_t> fStatFields;
  std::atomic<std::size_t> fEntries{0};
  std::atomic<std::size_t> fNameBytes{0};
  std::atomic<std::size_t> fChunkCount{0};
  // Released storage, for the next batches; its own lock, as batches end on the walk's thread.
  std::mutex fStorageLock;
  std::vector<TReadAheadStorage> fFreeStorage;
};

}  // namespace qor::enumerators
