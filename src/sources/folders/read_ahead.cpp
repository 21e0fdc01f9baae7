#include "sources/folders/read_ahead.hpp"

#include <algorithm>

#include "sources/folders/folder_handle.hpp"
#include "platform/system.hpp"

namespace qor::enumerators {

using platform::TEntryType;

namespace {

// The worker keeps this many folders of its path open at most; deeper ones the walk reads
// itself, so the worker never competes for the descriptors the walk parks and reopens.
constexpr std::size_t kMaxWorkerDepth = 64;

// The worker: a depth-first walk that publishes each batch before it enters the batch's
// subfolders, as the walk consumes them. Reading ahead comes first; in between it examines
// the entries of published batches that the walk has not reached yet.
class TReadAheadWorker {
 public:
  TReadAheadWorker(std::shared_ptr<TReadAheadState> pState, platform::TOpenFolderOptions pOptions)
      : fState(std::move(pState)), fOptions(pOptions) {
    fOptions.fFollowLinks = false;
  }

  void Run(platform::TFileDescriptor pRootFd, std::shared_ptr<TReadAheadFolder> pRoot) {
    fStack.push_back(
        {std::move(pRoot), std::make_shared<platform::TFileDescriptor>(std::move(pRootFd)), {}});
    while (!fState->Stopped()) {
      if (DropAbandoned()) continue;
      if (!fStack.empty() && fState->MayReadOn()) {
        ReadOn();
        continue;
      }
      if (ExamineNext()) continue;
      if (fStack.empty() || !fState->WaitForBudget()) break;
    }
    fExamine.clear();
    fStack.clear();
    fState->WorkerDone();
  }

 private:
  struct TLevel {
    std::shared_ptr<TReadAheadFolder> fFolder;
    std::shared_ptr<platform::TFileDescriptor> fFd;
    // Subfolders of the last batch, to enter before the next batch is read.
    std::deque<std::pair<std::shared_ptr<TReadAheadFolder>, std::string>> fPendingChildren;
  };

  // A folder only the worker still holds is one the walk skipped: so is all below it.
  bool DropAbandoned() {
    for (std::size_t i = 0; i < fStack.size(); ++i) {
      if (fStack[i].fFolder.use_count() > 1) continue;
      fStack.resize(i);
      return true;
    }
    return false;
  }

  // One step of the walk ahead: enter the next subfolder, or read the next batch.
  void ReadOn() {
    TLevel& top = fStack.back();
    if (!top.fPendingChildren.empty()) {
      auto child = std::move(top.fPendingChildren.front());
      top.fPendingChildren.pop_front();
      EnterChild(top, std::move(child.first), child.second);
    } else if (!ReadBatch(top)) {
      fState->Finish(*top.fFolder, false);
      fStack.pop_back();
    }
  }

  void EnterChild(TLevel& pParent, std::shared_ptr<TReadAheadFolder> pChild,
                  const std::string& pName) {
    if (pChild.use_count() == 1) return;  // skipped already
    if (fStack.size() >= fMaxDepth) {
      fState->Finish(*pChild, true);
      return;
    }
    auto fd = platform::OpenFolderAt(pParent.fFd->get(), pName, fOptions);
    if (!fd) {
      // The walk opens it itself and reports what it meets, as without read-ahead.
      fState->Finish(*pChild, true);
      return;
    }
    fStack.push_back({std::move(pChild),
                      std::make_shared<platform::TFileDescriptor>(std::move(fd.value())),
                      {}});
  }

  // Reads and publishes the next batch of pLevel; false at its end (or on an error, which
  // ends a folder's reading as it does in the walk).
  bool ReadBatch(TLevel& pLevel) {
    auto more = fBatch.Read(pLevel.fFd->get());
    if (!more || !more.value()) return false;
    auto chunk = std::make_shared<TReadAheadChunk>(pLevel.fFd, fState->StatFields());
    platform::TDirEntry dir_entry;
    while (fBatch.NextEntry(dir_entry)) {
      if (dir_entry.fName == "." || dir_entry.fName == "..") continue;
      // Without a type from the batch the stat tells whether the entry is a folder. A folder
      // is examined before the worker reads it, which may set its access time, as the walk
      // examines it before entering it.
      const bool now =
          dir_entry.fType == TEntryType::etUnknown || dir_entry.fType == TEntryType::etDirectory;
      TReadAheadEntry& entry = chunk->Add(dir_entry.fName, dir_entry.fType, now, dir_entry.fStat);
      if (entry.fType == TEntryType::etDirectory) {
        entry.fFolder = std::make_shared<TReadAheadFolder>(fState);
        pLevel.fPendingChildren.emplace_back(entry.fFolder, std::string(dir_entry.fName));
      }
    }
    if (chunk->Size() == 0) return true;
    fState->Publish(*pLevel.fFolder, chunk);
    fExamine.emplace_back(std::move(chunk), 0);
    return true;
  }

  // Examines one entry of the published batches, newest batch first (the walk reaches the
  // oldest first); false when none is left.
  bool ExamineNext() {
    while (!fExamine.empty()) {
      auto& [chunk, next] = fExamine.back();
      // A batch only the worker holds is done with or skipped.
      if (chunk.use_count() > 1) {
        while (next < chunk->Size())
          if (chunk->TryExamine(next++)) return true;
      }
      fExamine.pop_back();
    }
    return false;
  }

  std::shared_ptr<TReadAheadState> fState;
  platform::TOpenFolderOptions fOptions;
  // Within the process's descriptor budget, beside what the walk holds itself.
  std::size_t fMaxDepth =
      std::clamp<std::size_t>(ProcessDescriptorBudget().fReadAheadDepth, 1, kMaxWorkerDepth);
  std::vector<TLevel> fStack;
  std::deque<std::pair<std::shared_ptr<TReadAheadChunk>, std::size_t>> fExamine;
  platform::TDirectoryBatch fBatch;
};

}  // namespace

TReadAheadChunk::~TReadAheadChunk() {
  if (fState) fState->Release(*this);
}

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
    fExamination.emplace_back(kDone);
    return entry;
  }
  if (pExamine) Examine(entry);
  fExamination.emplace_back(pExamine ? kDone : kOpen);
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
  std::uint8_t open = kOpen;
  if (!fExamination[pIndex].compare_exchange_strong(open, kBegun, std::memory_order_acquire))
    return false;
  Examine(fEntries[pIndex]);
  fExamination[pIndex].store(kDone, std::memory_order_release);
  return true;
}

const TReadAheadEntry& TReadAheadChunk::Examined(std::size_t pIndex, TReadAheadEntry& pScratch) {
  if (TryExamine(pIndex) || fExamination[pIndex].load(std::memory_order_acquire) == kDone)
    return fEntries[pIndex];
  // The worker is on it: examined again here rather than waited for, since a worker that
  // lost its processor may take long. Both examine in the same order, so both see the same.
  const TReadAheadEntry& entry = fEntries[pIndex];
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

void TReadAheadState::Stop() {
  {
    std::lock_guard lock(fLock);
    fStop = true;
  }
  fWorkerWakeup.notify_all();
  fWalkWakeup.notify_all();
}

bool TReadAheadState::WaitForBudget() {
  std::unique_lock lock(fLock);
  fWorkerWaiting = true;
  fWorkerWakeup.wait(lock, [&] { return fStop || MayReadOn(); });
  fWorkerWaiting = false;
  return !fStop;
}

bool TReadAheadState::OverBudget() const {
  return fEntries.load() >= TReadAhead::kMaxEntries ||
         fNameBytes.load() >= TReadAhead::kMaxNameBytes || fChunkCount.load() >= fMaxChunks;
}

void TReadAheadState::Release(const TReadAheadChunk& pChunk) {
  fEntries -= pChunk.fEntries.size();
  fNameBytes -= pChunk.fNames.size();
  --fChunkCount;
  // Ordered after the counts: a worker that saw the old counts is waiting, or about to.
  if (!fWorkerWaiting.load()) return;
  std::lock_guard lock(fLock);
  fWorkerWakeup.notify_one();
}

void TReadAheadState::Publish(TReadAheadFolder& pFolder, std::shared_ptr<TReadAheadChunk> pChunk) {
  fEntries += pChunk->fEntries.size();
  fNameBytes += pChunk->fNames.size();
  ++fChunkCount;
  pChunk->fState = shared_from_this();
  std::lock_guard lock(fLock);
  pFolder.fChunks.push_back(std::move(pChunk));
  Progress();
}

void TReadAheadState::Finish(TReadAheadFolder& pFolder, bool pNotRead) {
  std::lock_guard lock(fLock);
  pFolder.fDone = true;
  pFolder.fNotRead = pNotRead;
  Progress();
}

void TReadAheadState::Progress() {
  ++fProgress;
  // A waiting walk is woken a stretch ahead, not at every batch: each wake-up costs two
  // system calls and a switch, more than a small folder's reading.
  if (fWalkWaiting && (fProgress >= fWakeAt || OverBudget())) fWalkWakeup.notify_one();
}

void TReadAheadState::WorkerDone() {
  std::lock_guard lock(fLock);
  fWorkerDone = true;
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
    // The worker stops only when the walk's root closes; a folder not yet begun is still read
    // by the walk itself.
    if (fStop || fWorkerDone)
      return pFolder.fTaken ? TReadAheadFolder::TTake::ttEnd : TReadAheadFolder::TTake::ttNotRead;
    fWalkWaiting = true;
    fWakeAt = fProgress + kWakeAhead;
    if (fWorkerWaiting) fWorkerWakeup.notify_one();
    fWalkWakeup.wait(lock);
    fWalkWaiting = false;
  }
}

bool TReadAhead::Enabled() {
  auto value = platform::environment_variable("TRAVANEL_READ_AHEAD");
  if (value && *value == "0") return false;
  // Too low an open-file limit leaves no descriptors to read ahead with.
  if (ProcessDescriptorBudget().fReadAheadDepth == 0) return false;
  if (value && *value == "1") return true;
  return std::thread::hardware_concurrency() > 1;
}

TReadAhead::TReadAhead(platform::TFileDescriptor pFolder, platform::TOpenFolderOptions pOptions,
                       std::uint32_t pStatFields)
    : fState(std::make_shared<TReadAheadState>(pStatFields)),
      fRoot(std::make_shared<TReadAheadFolder>(fState)) {
  // A waiting walk may take the batches past the budget by the ones it holds on its way
  // down (one per level the worker reaches), never further: each batch holds a descriptor.
  const auto& budget = ProcessDescriptorBudget();
  const std::size_t chunks = std::clamp<std::size_t>(budget.fReadAheadChunks, 1, kMaxChunks);
  fState->SetMaxChunks(chunks, chunks + std::min(budget.fReadAheadDepth, kMaxWorkerDepth) + 2);
  auto worker = std::make_shared<TReadAheadWorker>(fState, pOptions);
  fThread = std::thread([worker, fd = std::move(pFolder), root = fRoot]() mutable {
    worker->Run(std::move(fd), std::move(root));
  });
}

TReadAhead::~TReadAhead() {
  fState->Stop();
  if (fThread.joinable()) fThread.join();
}

}  // namespace qor::enumerators
