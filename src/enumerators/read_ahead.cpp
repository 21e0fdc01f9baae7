#include "enumerators/read_ahead.hpp"

#include <algorithm>

#include "enumerators/folder_handle.hpp"
#include "platform/system.hpp"

namespace qor::enumerators {

using platform::TEntryType;

namespace {

// The worker keeps this many folders of its path open at most; deeper ones the walk reads
// itself, so the worker never competes for the descriptors the walk parks and reopens.
constexpr std::size_t kMaxWorkerDepth = 64;

// The worker: a depth-first walk that publishes each batch before it enters the batch's
// subfolders, as the walk consumes them.
class TReadAheadWorker {
 public:
  TReadAheadWorker(std::shared_ptr<TReadAheadState> pState, platform::TOpenFolderOptions pOptions)
      : fState(std::move(pState)), fOptions(pOptions) {
    fOptions.fFollowLinks = false;
  }

  void Run(platform::TFileDescriptor pRootFd, std::shared_ptr<TReadAheadFolder> pRoot) {
    // Half of what the walk may hold itself, so both together stay within the process's cap.
    fMaxDepth = std::clamp<std::size_t>(TFolderHandle::MaxOpenHandles() / 2, 1, kMaxWorkerDepth);
    fStack.push_back({std::move(pRoot), std::move(pRootFd), {}});
    while (!fStack.empty() && !fState->Stopped()) {
      if (DropAbandoned()) continue;
      TLevel& top = fStack.back();
      if (!top.fPendingChildren.empty()) {
        auto child = std::move(top.fPendingChildren.front());
        top.fPendingChildren.pop_front();
        EnterChild(top, std::move(child.first), child.second);
        continue;
      }
      if (!fState->WaitForBudget()) break;
      if (!ReadBatch(fStack.back())) {
        fState->Finish(*fStack.back().fFolder, false);
        fStack.pop_back();
      }
    }
    fStack.clear();
    fState->WorkerDone();
  }

 private:
  struct TLevel {
    std::shared_ptr<TReadAheadFolder> fFolder;
    platform::TFileDescriptor fFd;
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

  void EnterChild(TLevel& pParent, std::shared_ptr<TReadAheadFolder> pChild,
                  const std::string& pName) {
    if (pChild.use_count() == 1) return;  // skipped already
    if (fStack.size() >= fMaxDepth) {
      fState->Finish(*pChild, true);
      return;
    }
    auto fd = platform::OpenFolderAt(pParent.fFd.get(), pName, fOptions);
    if (!fd) {
      // The walk opens it itself and reports what it meets, as without read-ahead.
      fState->Finish(*pChild, true);
      return;
    }
    fStack.push_back({std::move(pChild), std::move(fd.value()), {}});
  }

  // Reads, examines and publishes the next batch of pLevel; false at its end (or on an error,
  // which ends a folder's reading as it does in the walk).
  bool ReadBatch(TLevel& pLevel) {
    auto more = fBatch.Read(pLevel.fFd.get());
    if (!more || !more.value()) return false;
    auto chunk = std::make_unique<TReadAheadChunk>();
    const std::uint32_t fields = fState->StatFields();
    const int fd = pLevel.fFd.get();
    platform::TDirEntry dir_entry;
    while (fBatch.NextEntry(dir_entry)) {
      if (dir_entry.fName == "." || dir_entry.fName == "..") continue;
      TReadAheadEntry& entry = chunk->fEntries.emplace_back();
      entry.fNameOffset = static_cast<std::uint32_t>(chunk->fNames.size());
      entry.fNameLength = static_cast<std::uint32_t>(dir_entry.fName.size());
      chunk->fNames.append(dir_entry.fName);
      entry.fType = dir_entry.fType;
      fName.assign(dir_entry.fName);
      // A link's target is asked first, as the walk asks whether an item is a folder before
      // anything else: following the link may touch its access time, which the stat shows.
      const bool link = entry.fType == TEntryType::etSymlink;
      if (link) ExamineLinkTarget(fd, entry);
      std::uint32_t ask = fields;
      if (entry.fType == TEntryType::etUnknown) ask |= platform::sfType;
      if (ask) {
        auto st = platform::StatAt(fd, fName, ask);
        if (st) {
          entry.fStat = st.value();
          entry.fStatOk = true;
          if (entry.fType == TEntryType::etUnknown) entry.fType = st->fType;
        }
      }
      if (!link && entry.fType == TEntryType::etSymlink) ExamineLinkTarget(fd, entry);
      if (entry.fType == TEntryType::etDirectory) {
        entry.fFolder = std::make_shared<TReadAheadFolder>(fState);
        pLevel.fPendingChildren.emplace_back(entry.fFolder, fName);
      }
    }
    if (chunk->fEntries.empty()) return true;
    fState->Publish(*pLevel.fFolder, std::move(chunk));
    return true;
  }

  void ExamineLinkTarget(int pFd, TReadAheadEntry& pEntry) {
    auto target = platform::StatAt(pFd, fName, platform::sfType, true);
    pEntry.fLinkToFolder = target && target->fType == TEntryType::etDirectory;
  }

  std::shared_ptr<TReadAheadState> fState;
  platform::TOpenFolderOptions fOptions;
  std::size_t fMaxDepth = kMaxWorkerDepth;
  std::vector<TLevel> fStack;
  platform::TDirectoryBatch fBatch;
  std::string fName;
};

}  // namespace

TReadAheadChunk::~TReadAheadChunk() {
  if (fState) fState->Release(fEntries.size(), fNames.size());
}

TReadAheadFolder::TTake TReadAheadFolder::Take(std::unique_ptr<TReadAheadChunk>& pChunk) {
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
  fWorkerWakeup.wait(lock, [&] { return fStop || fWalkWaiting || !OverBudget(); });
  fWorkerWaiting = false;
  return !fStop;
}

bool TReadAheadState::OverBudget() const {
  return fEntries.load() >= TReadAhead::kMaxEntries ||
         fNameBytes.load() >= TReadAhead::kMaxNameBytes;
}

void TReadAheadState::Release(std::size_t pEntries, std::size_t pNameBytes) {
  fEntries -= pEntries;
  fNameBytes -= pNameBytes;
  // Ordered after the counts: a worker that saw the old counts is waiting, or about to.
  if (!fWorkerWaiting.load()) return;
  std::lock_guard lock(fLock);
  fWorkerWakeup.notify_one();
}

void TReadAheadState::Publish(TReadAheadFolder& pFolder, std::unique_ptr<TReadAheadChunk> pChunk) {
  fEntries += pChunk->fEntries.size();
  fNameBytes += pChunk->fNames.size();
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
                                              std::unique_ptr<TReadAheadChunk>& pChunk) {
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
  if (value && *value == "1") return true;
  return std::thread::hardware_concurrency() > 1;
}

TReadAhead::TReadAhead(platform::TFileDescriptor pFolder, platform::TOpenFolderOptions pOptions,
                       std::uint32_t pStatFields)
    : fState(std::make_shared<TReadAheadState>(pStatFields)),
      fRoot(std::make_shared<TReadAheadFolder>(fState)) {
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
