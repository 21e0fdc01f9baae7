#include "sources/folders/read_ahead.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "platform/system.hpp"
#include "sources/folders/folder_handle.hpp"

namespace qor::enumerators {

using platform::TEntryType;

namespace {

// The workers keep this many folders open at most; deeper ones the walk reads itself, so the
// workers never compete for the descriptors the walk parks and reopens.
constexpr std::size_t kMaxWorkerDepth = 64;
// More workers than this gain nothing a device's queue would not already give.
constexpr std::size_t kMaxWorkers = 8;
// Storage of released batches kept for new ones: so many, each of at most so much.
constexpr std::size_t kKeptStorage = 64;
constexpr std::size_t kKeptStorageEntries = 64;
constexpr std::size_t kKeptStorageNameBytes = 4096;
// So many steps of a window that waited for the device wake the spares: from the page cache
// a folder is read without waiting (but for a rare wait on a lock the threads share, a few in
// ten thousand steps), and extra readers only compete with the walk for the processors; from
// the device about every other step waits.
constexpr std::size_t kSlowSteps = 8;
constexpr std::size_t kWindowSteps = 64;
// Where the system does not count a thread's waits, a step slower than this (plus so much an
// entry) is taken to have waited; eight of them, as one alone may be a worker that lost its
// processor for a while.
constexpr auto kSlowStep = std::chrono::microseconds(1000);
constexpr auto kSlowEntry = std::chrono::microseconds(20);

std::atomic<std::size_t> g_started_workers{0};

// Asked once: the C library reads it from a file at every call, and every root asks.
unsigned processors() {
  static const unsigned count = std::thread::hardware_concurrency();
  return count;
}

}  // namespace

// A folder of the plan: read by the workers from its first batch to its end, its subfolders
// (from the batches read so far) in their order. The walk's order through the plan is the
// folder's first batch, the subfolders of the batches read, then the folder's next batch.
struct TReadAheadState::TNode {
  std::shared_ptr<TReadAheadFolder> fFolder;
  std::string fName;  // in the parent folder
  std::shared_ptr<platform::TFileDescriptor> fFd;
  std::size_t fDepth = 1;
  bool fOpened = false;  // its first step is taken
  bool fEnded = false;   // no batch left to read
  bool fBusy = false;    // a worker is on it
  bool fSlot = false;    // counted among the open folders (from before it opens)
  bool fDropped = false;
  std::list<std::shared_ptr<TNode>> fChildren;
};

// One step of the plan: open a folder and read its first batch, or read its next batch.
struct TReadAheadState::TTask {
  std::shared_ptr<TNode> fNode;
  std::shared_ptr<platform::TFileDescriptor> fParentFd;  // to open the folder from
  bool fOpen = false;
};

TReadAheadChunk::~TReadAheadChunk() {
  if (fState) fState->Release(*this);
}

namespace {

std::atomic_ref<std::uint8_t> examination(TReadAheadEntry& pEntry) {
  return std::atomic_ref<std::uint8_t>(pEntry.fExamination);
}

}  // namespace

TReadAheadEntry& TReadAheadChunk::Add(std::string_view pName, platform::TEntryType pType,
                                      bool pExamine, const platform::TFileStat* pStat) {
  TReadAheadEntry& entry = fEntries.emplace_back();
  entry.fNameOffset = static_cast<std::uint32_t>(fNames.size());
  entry.fNameLength = static_cast<std::uint32_t>(pName.size());
  entry.fType = pType;
  fNames.append(pName);
  // The batch answered every field asked for: nothing is left to examine (but a link's
  // target, which the link's own fields do not tell).
  if (pStat && pType != TEntryType::etSymlink && (pStat->fMask & fStatFields) == fStatFields) {
    entry.fStat = *pStat;
    entry.fStatOk = true;
    entry.fExamination = kDone;
    return entry;
  }
  if (pExamine) Examine(entry);
  entry.fExamination = pExamine ? kDone : kOpen;
  return entry;
}

void TReadAheadChunk::Examine(TReadAheadEntry& pEntry) {
  thread_local std::string name;
  name.assign(Name(pEntry));
  const int fd = fFolder->get();
  auto link_target = [&] {
    auto target = platform::StatAt(fd, name, platform::sfType, true);
    pEntry.fLinkToFolder = target && target->fType == TEntryType::etDirectory;
  };
  // A link's target is asked first, as the walk asks whether an item is a folder before
  // anything else: following the link may touch its access time, which the stat shows.
  const bool link = pEntry.fType == TEntryType::etSymlink;
  if (link) link_target();
  std::uint32_t ask = fStatFields;
  if (pEntry.fType == TEntryType::etUnknown) ask |= platform::sfType;
  if (ask) {
    auto st = platform::StatAt(fd, name, ask);
    if (st) {
      pEntry.fStat = st.value();
      pEntry.fStatOk = true;
      if (pEntry.fType == TEntryType::etUnknown) pEntry.fType = st->fType;
    }
  }
  if (!link && pEntry.fType == TEntryType::etSymlink) link_target();
}

bool TReadAheadChunk::TryExamine(std::size_t pIndex) {
  TReadAheadEntry& entry = fEntries[pIndex];
  std::uint8_t open = kOpen;
  if (!examination(entry).compare_exchange_strong(open, kBegun, std::memory_order_acquire))
    return false;
  Examine(entry);
  examination(entry).store(kDone, std::memory_order_release);
  return true;
}

const TReadAheadEntry& TReadAheadChunk::Examined(std::size_t pIndex, TReadAheadEntry& pScratch) {
  TReadAheadEntry& entry = fEntries[pIndex];
  if (TryExamine(pIndex) || examination(entry).load(std::memory_order_acquire) == kDone)
    return entry;
  // A worker is on it: examined again here rather than waited for, since a worker that
  // lost its processor may take long. Both examine in the same order, so both see the same.
  pScratch = TReadAheadEntry{};
  pScratch.fNameOffset = entry.fNameOffset;  // fixed since the chunk was published
  pScratch.fNameLength = entry.fNameLength;
  pScratch.fType = entry.fType;
  Examine(pScratch);
  return pScratch;
}

TReadAheadFolder::TTake TReadAheadFolder::Take(std::shared_ptr<TReadAheadChunk>& pChunk) {
  return fState->Take(*this, pChunk);
}

void TReadAheadFolder::Want(std::uint32_t pFields) { fState->Want(pFields); }

TReadAheadState::~TReadAheadState() = default;

void TReadAheadState::Plan(std::shared_ptr<TReadAheadFolder> pRoot, platform::TFileDescriptor pFd,
                           platform::TOpenFolderOptions pOptions) {
  fOptions = pOptions;
  fOptions.fFollowLinks = false;
  fPlan = std::make_shared<TNode>();
  fPlan->fFolder = std::move(pRoot);
  fPlan->fFd = std::make_shared<platform::TFileDescriptor>(std::move(pFd));
  fPlan->fOpened = true;
  fPlan->fSlot = true;
  fOpenFolders = 1;
}

void TReadAheadState::SetLimits(std::size_t pMaxChunks, std::size_t pHardMaxChunks,
                                std::size_t pMaxOpen, std::size_t pMaxDepth) {
  fMaxChunks = pMaxChunks;
  fHardMaxChunks = pHardMaxChunks;
  fMaxOpen = pMaxOpen;
  fMaxDepth = pMaxDepth;
}

void TReadAheadState::DropPlan() {
  std::shared_ptr<TNode> plan;
  {
    std::lock_guard lock(fLock);
    plan = std::move(fPlan);
  }
  // Released outside the lock, where the chunks' ends reach.
}

void TReadAheadState::Stop() {
  {
    std::lock_guard lock(fLock);
    fStop = true;
  }
  fWorkerWakeup.notify_all();
  fWalkWakeup.notify_all();
}

bool TReadAheadState::OverBudget() const {
  return fEntries.load() >= TReadAhead::kMaxEntries ||
         fNameBytes.load() >= TReadAhead::kMaxNameBytes ||
         fChunkCount.load() + fInFlight.load() >= fMaxChunks;
}

bool TReadAheadState::Refill() const {
  return fEntries.load() <= TReadAhead::kMaxEntries / 4 * 3 &&
         fNameBytes.load() <= TReadAhead::kMaxNameBytes / 4 * 3 &&
         fChunkCount.load() + fInFlight.load() + std::max<std::size_t>(1, fMaxChunks / 4) <=
             fMaxChunks;
}

void TReadAheadState::Drop(const std::shared_ptr<TNode>& pNode,
                           std::vector<std::shared_ptr<TNode>>& pDropped) {
  // Its folders below hold no descriptor of the plan's any more either.
  std::vector<TNode*> pending{pNode.get()};
  while (!pending.empty()) {
    TNode* node = pending.back();
    pending.pop_back();
    node->fDropped = true;
    if (node->fSlot) --fOpenFolders;
    node->fSlot = false;
    for (auto& child : node->fChildren) pending.push_back(child.get());
  }
  // Let go outside the lock: a folder's chunks reach into it when they end.
  pDropped.push_back(pNode);
}

bool TReadAheadState::Find(const std::shared_ptr<TNode>& pNode, bool& pBusyBefore, TTask& pTask,
                           std::vector<std::shared_ptr<TNode>>& pDropped) {
  TNode& node = *pNode;
  auto& children = node.fChildren;
  for (auto it = children.begin(); it != children.end();) {
    const std::shared_ptr<TNode>& child = *it;
    // A folder only the plan still holds is one the walk skipped: so is all below it. One
    // that is read through, with nothing left below, is the walk's alone.
    if (child->fFolder.use_count() == 1 ||
        (child->fEnded && !child->fBusy && child->fChildren.empty())) {
      Drop(child, pDropped);
      it = children.erase(it);
      continue;
    }
    if (!child->fOpened) {
      if (node.fDepth >= fMaxDepth || fOpenFolders >= fMaxOpen || !node.fFd) {
        // The walk opens it itself and reports what it meets, as without read-ahead.
        child->fOpened = child->fEnded = true;
        Finish(*child->fFolder, true);
        Progress();
        ++it;
        continue;
      }
      pTask = {child, node.fFd, true};
      return true;
    }
    if (Find(child, pBusyBefore, pTask, pDropped)) return true;
    ++it;
  }
  if (node.fEnded) return false;
  if (node.fBusy) {
    pBusyBefore = true;
    return false;
  }
  pTask = {pNode, nullptr, false};
  return true;
}

bool TReadAheadState::NextTask(TTask& pTask, bool& pRefused,
                               std::vector<std::shared_ptr<TNode>>& pDropped) {
  pRefused = false;
  {
    if (!fPlan) return false;
    if (fPlan->fEnded && !fPlan->fBusy && fPlan->fChildren.empty()) {
      Drop(fPlan, pDropped);
      fPlan.reset();
      // Every folder is read: the idle workers end too.
      fWorkerWakeup.notify_all();
      return false;
    }
    bool busy_before = false;
    if (!Find(fPlan, busy_before, pTask, pDropped)) return false;
    // Within the budget; beyond it only for what a waiting walk needs next (nothing before
    // it in progress), up to the hard cap on batches.
    const bool allowed = !OverBudget() || (!busy_before && fWalkWaiting.load() &&
                                           fChunkCount.load() + fInFlight.load() < fHardMaxChunks);
    if (!allowed) {
      pTask = {};
      pRefused = true;
      return false;
    }
    pTask.fNode->fBusy = true;
    if (pTask.fOpen) {
      pTask.fNode->fOpened = true;
      pTask.fNode->fSlot = true;
      ++fOpenFolders;
    }
    ++fInFlight;
    return true;
  }
}

void TReadAheadState::RunWorker() {
  platform::TDirectoryBatch batch;
  TExamineList examine;
  std::vector<std::shared_ptr<TNode>> children;  // kept for its capacity
  std::vector<std::shared_ptr<TNode>> dropped;
  // Examines one entry of the published batches, newest batch first (the walk reaches the
  // oldest first); false when none is left.
  auto examine_next = [&] {
    while (!examine.empty()) {
      auto& [chunk, next] = examine.back();
      // A batch only the worker holds is done with or skipped.
      if (chunk.use_count() > 1) {
        while (next < chunk->Size())
          if (chunk->TryExamine(next++)) return true;
      }
      examine.pop_back();
    }
    return false;
  };
  TTask task;
  for (;;) {
    bool have_task = false, may_examine = false;
    {
      std::unique_lock lock(fLock);
      for (;;) {
        if (fStop) break;
        bool refused = false;
        have_task = NextTask(task, refused, dropped);
        if (have_task || !fPlan) break;
        if (!examine.empty()) {
          may_examine = true;
          break;
        }
        // Nothing to do until the walk takes batches or another worker adds folders.
        WakeWalkIfReady();
        ++fIdleWorkers;
        // Counted idle before the budget is looked at again: a batch the walk lets go of
        // meanwhile either shows here or finds this worker idle and wakes it.
        if (!(refused && Refill())) fWorkerWakeup.wait(lock);
        --fIdleWorkers;
      }
    }
    dropped.clear();
    if (have_task) {
      Work(task, batch, examine, children);
      task = {};
      continue;
    }
    if (may_examine) {
      while (examine_next())
        if (Refill() || fWalkWaiting.load() || fStop) break;
      continue;
    }
    break;
  }
  examine.clear();
  std::lock_guard lock(fLock);
  if (--fLiveWorkers == 0) fWorkerDone = true;
  fWalkWakeup.notify_one();
  fWorkerWakeup.notify_all();
}

void TReadAheadState::Work(TTask& pTask, platform::TDirectoryBatch& pBatch, TExamineList& pExamine,
                           std::vector<std::shared_ptr<TNode>>& pChildren) {
  TNode& node = *pTask.fNode;
  // Whether the step waits for the device: by the thread's waits, else by its time (Windows);
  // once the spares are awake, not at all.
  const bool judge = !fSlowDevice.load(std::memory_order_relaxed);
  const auto waits_before = judge ? platform::ThreadWaitCount() : std::nullopt;
  const bool timed = judge && !waits_before;
  const auto started =
      timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  // The node's descriptor and name change only under the busy mark, which is this worker's.
  std::shared_ptr<platform::TFileDescriptor> fd = node.fFd;
  bool end = false, not_read = false;
  if (pTask.fOpen) {
    auto opened = platform::OpenFolderAt(pTask.fParentFd->get(), node.fName, fOptions);
    if (opened)
      fd = std::make_shared<platform::TFileDescriptor>(std::move(opened.value()));
    else
      end = not_read = true;  // the walk opens it itself and reports what it meets
  }
  std::shared_ptr<TReadAheadChunk> chunk;
  pChildren.clear();
  if (!end) {
    // An error ends a folder's reading, as it does in the walk.
    auto more = pBatch.Read(fd->get());
    end = !more || !more.value();
  }
  // Counted before the entries are sorted out: the device's waits are in the open and read.
  const auto waits_after = waits_before ? platform::ThreadWaitCount() : std::nullopt;
  if (!end) {
    chunk = std::make_shared<TReadAheadChunk>(fd, StatFields(), NewStorage());
    platform::TDirEntry dir_entry;
    while (pBatch.NextEntry(dir_entry)) {
      if (dir_entry.fName == "." || dir_entry.fName == "..") continue;
      // Without a type from the batch the stat tells whether the entry is a folder. A folder
      // is examined before a worker reads it, which may set its access time, as the walk
      // examines it before entering it.
      const bool now =
          dir_entry.fType == TEntryType::etUnknown || dir_entry.fType == TEntryType::etDirectory;
      TReadAheadEntry& entry = chunk->Add(dir_entry.fName, dir_entry.fType, now, dir_entry.fStat);
      if (entry.fType == TEntryType::etDirectory) {
        entry.fFolder = std::make_shared<TReadAheadFolder>(shared_from_this());
        auto child = std::make_shared<TNode>();
        child->fFolder = entry.fFolder;
        child->fName.assign(dir_entry.fName);
        child->fDepth = node.fDepth + 1;
        pChildren.push_back(std::move(child));
      }
    }
    if (chunk->Size() == 0) chunk.reset();
  }
  if (chunk) pExamine.emplace_back(chunk, 0);
  // A step that waited for the device says more requests in flight pay off.
  bool slow = false;
  if (waits_before && waits_after) {
    slow = *waits_after > *waits_before;
  } else if (timed) {
    const auto took = std::chrono::steady_clock::now() - started;
    slow = took > kSlowStep + kSlowEntry * (chunk ? chunk->Size() : 0);
  }
  std::lock_guard lock(fLock);
  if (!fSlowDevice) {
    fSlowSteps += slow;
    if (fSlowSteps >= kSlowSteps) {
      fSlowDevice = true;
      StartSpares();
    } else if (++fWindowSteps == kWindowSteps) {
      fWindowSteps = fSlowSteps = 0;
    }
  }
  --fInFlight;
  node.fBusy = false;
  if (pTask.fOpen) {
    if (fd) {
      node.fFd = fd;
    } else if (node.fSlot) {
      node.fSlot = false;
      --fOpenFolders;
    }
  }
  if (chunk) Publish(*node.fFolder, std::move(chunk));
  if (!node.fDropped)
    for (auto& child : pChildren) node.fChildren.push_back(std::move(child));
  if (end) {
    node.fEnded = true;
    Finish(*node.fFolder, not_read);
  }
  Progress();
  // New steps for an idle worker, if the budget lets it take them.
  if (fIdleWorkers.load() > 0 && (!OverBudget() || fWalkWaiting.load())) fWorkerWakeup.notify_one();
}

void TReadAheadState::StartSpares() {
  for (; fSpares > 0 && !fStop && fPlan; --fSpares) {
    // Counted in before it runs: it cannot end (and count out) before this lock is let go.
    ++fLiveWorkers;
    try {
      fSpareThreads.emplace_back([state = shared_from_this()] { state->RunWorker(); });
    } catch (const std::system_error&) {
      // Fewer workers read as well, only slower.
      --fLiveWorkers;
      fSpares = 0;
      return;
    }
    ++g_started_workers;
  }
}

std::vector<std::thread> TReadAheadState::TakeSpareThreads() {
  std::lock_guard lock(fLock);
  return std::move(fSpareThreads);
}

void TReadAheadState::AddWorker(bool pAdd) {
  std::lock_guard lock(fLock);
  if (pAdd) {
    ++fLiveWorkers;
  } else if (--fLiveWorkers == 0) {
    fWorkerDone = true;
  }
}

TReadAheadStorage TReadAheadState::NewStorage() {
  {
    std::lock_guard lock(fStorageLock);
    if (!fFreeStorage.empty()) {
      TReadAheadStorage storage = std::move(fFreeStorage.back());
      fFreeStorage.pop_back();
      return storage;
    }
  }
  // Most folders fit in one allocation of each.
  TReadAheadStorage storage;
  storage.fEntries.reserve(16);
  storage.fNames.reserve(512);
  return storage;
}

void TReadAheadState::Release(TReadAheadChunk& pChunk) {
  fEntries -= pChunk.fEntries.size();
  fNameBytes -= pChunk.fNames.size();
  // The subfolders' ends reach their own batches, so they go before any lock is taken.
  pChunk.fEntries.clear();
  pChunk.fNames.clear();
  // Kept while they are of a common size and few: the budget counts what batches hold, and
  // kept storage must not hold a large folder's worth beyond it.
  if (pChunk.fEntries.capacity() <= kKeptStorageEntries &&
      pChunk.fNames.capacity() <= kKeptStorageNameBytes) {
    std::lock_guard lock(fStorageLock);
    if (fFreeStorage.size() < kKeptStorage)
      fFreeStorage.push_back({std::move(pChunk.fEntries), std::move(pChunk.fNames)});
  }
  --fChunkCount;
  // Ordered after the counts: a worker that saw the old counts is idle, or looks again.
  if (fIdleWorkers.load() == 0 || !Refill()) return;
  std::lock_guard lock(fLock);
  fWorkerWakeup.notify_all();
}

// Under fLock, as are Finish, Progress and WakeWalkIfReady.
void TReadAheadState::Publish(TReadAheadFolder& pFolder, std::shared_ptr<TReadAheadChunk> pChunk) {
  fEntries += pChunk->fEntries.size();
  fNameBytes += pChunk->fNames.size();
  ++fChunkCount;
  pChunk->fState = shared_from_this();
  pFolder.fChunks.push_back(std::move(pChunk));
}

void TReadAheadState::Finish(TReadAheadFolder& pFolder, bool pNotRead) {
  pFolder.fDone = true;
  pFolder.fNotRead = pNotRead;
}

void TReadAheadState::Progress() {
  ++fProgress;
  // A waiting walk is woken a stretch ahead, not at every batch: each wake-up costs two
  // system calls and a switch, more than a small folder's reading.
  if (fWalkWaiting && (fProgress >= fWakeAt || OverBudget())) fWalkWakeup.notify_one();
}

void TReadAheadState::WakeWalkIfReady() {
  // A worker with nothing left to do wakes a walk whose folder has what it waits for.
  if (fWalkWaiting && fAwaited && (!fAwaited->fChunks.empty() || fAwaited->fDone))
    fWalkWakeup.notify_one();
}

TReadAheadFolder::TTake TReadAheadState::Take(TReadAheadFolder& pFolder,
                                              std::shared_ptr<TReadAheadChunk>& pChunk) {
  std::unique_lock lock(fLock);
  for (;;) {
    if (!pFolder.fChunks.empty()) {
      pChunk = std::move(pFolder.fChunks.front());
      pFolder.fChunks.pop_front();
      pFolder.fTaken = true;
      return TReadAheadFolder::TTake::ttChunk;
    }
    if (pFolder.fDone)
      return pFolder.fNotRead ? TReadAheadFolder::TTake::ttNotRead : TReadAheadFolder::TTake::ttEnd;
    // The workers stop only when the walk's root closes; a folder not yet begun is still
    // read by the walk itself.
    if (fStop || fWorkerDone)
      return pFolder.fTaken ? TReadAheadFolder::TTake::ttEnd : TReadAheadFolder::TTake::ttNotRead;
    fWalkWaiting = true;
    fAwaited = &pFolder;
    fWakeAt = fProgress + kWakeAhead;
    // What the walk needs next may be taken beyond the budget now.
    if (fIdleWorkers.load() > 0) fWorkerWakeup.notify_one();
    fWalkWakeup.wait(lock);
    fWalkWaiting = false;
    fAwaited = nullptr;
  }
}

bool TReadAhead::Enabled() {
  auto value = platform::environment_variable("TRAVANEL_READ_AHEAD");
  if (value && *value == "0") return false;
  // Too low an open-file limit leaves no descriptors to read ahead with.
  if (ProcessDescriptorBudget().fReadAheadDepth == 0) return false;
  if (value && *value == "1") return true;
  return processors() > 1;
}

std::size_t TReadAhead::Workers(bool* pChosen) {
  auto value = platform::environment_variable("TRAVANEL_READ_AHEAD_WORKERS");
  if (value) {
    const int n = std::atoi(value->c_str());
    if (n > 0) {
      if (pChosen) *pChosen = true;
      return std::min<std::size_t>(static_cast<std::size_t>(n), kMaxWorkers);
    }
  }
  if (pChosen) *pChosen = false;
  return std::clamp<std::size_t>(2 * processors(), 4, kMaxWorkers);
}

std::size_t TReadAhead::StartedWorkers() { return g_started_workers.load(); }

TReadAhead::TReadAhead(platform::TFileDescriptor pFolder, platform::TOpenFolderOptions pOptions,
                       std::uint32_t pStatFields)
    : fState(std::make_shared<TReadAheadState>(pStatFields)),
      fRoot(std::make_shared<TReadAheadFolder>(fState)) {
  // The workers keep as many folders open as the one worker kept levels before. A waiting
  // walk may take the batches past the budget by the ones it holds on its way down (one per
  // level the workers reach) and the ones in the workers' hands, never further: each batch
  // holds a descriptor.
  const auto& budget = ProcessDescriptorBudget();
  const std::size_t depth = std::clamp<std::size_t>(budget.fReadAheadDepth, 1, kMaxWorkerDepth);
  const std::size_t chunks = std::clamp<std::size_t>(budget.fReadAheadChunks, 1, kMaxChunks);
  bool chosen = false;
  const std::size_t workers = Workers(&chosen);
  fState->SetLimits(chunks, chunks + depth + 2 + workers, depth, depth);
  fState->Plan(fRoot, std::move(pFolder), pOptions);
  // The batches are allocated by the workers and freed by the walk.
  platform::ShareHeapBetweenThreads();
  // A count the user chose works from the start; by default the workers after the first are
  // spares, started once the device makes readers wait.
  const std::size_t now = chosen ? workers : 1;
  fState->SetSpares(workers - now);
  for (std::size_t i = 0; i < now; ++i) {
    fState->AddWorker(true);
    try {
      fThreads.emplace_back([state = fState] { state->RunWorker(); });
      ++g_started_workers;
    } catch (const std::system_error&) {
      fState->AddWorker(false);
      // No thread to be had at all: the walk reads everything itself.
      if (fThreads.empty()) throw;
      break;
    }
  }
}

TReadAhead::~TReadAhead() {
  fState->Stop();
  for (auto& thread : fThreads)
    if (thread.joinable()) thread.join();
  for (auto& thread : fState->TakeSpareThreads())
    if (thread.joinable()) thread.join();
  // The plan holds folders that hold the state: let go of what is left of it.
  fState->DropPlan();
}

}  // namespace qor::enumerators
