#include "sources/folders/folder_handle.hpp"

#include <limits.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/system.hpp"

namespace qor::enumerators {

using platform::ErrorCode;
using platform::Result;
using platform::TFileDescriptor;

namespace {

std::atomic<std::size_t> g_max_open{0};

std::size_t max_open_handles() {
  std::size_t max = g_max_open.load();
  if (max == 0) {
    max = ProcessDescriptorBudget().fWalk;
    std::size_t expected = 0;
    if (!g_max_open.compare_exchange_strong(expected, max)) max = expected;
  }
  return max;
}

}  // namespace

// Open handles of one thread by last use; the oldest is parked when the cap is exceeded.
// Each thread parks only handles it opened, so no thread closes a descriptor another uses.
class TFolderHandleRegistry {
 public:
  static const std::shared_ptr<TFolderHandleRegistry>& ForThisThread() {
    thread_local std::shared_ptr<TFolderHandleRegistry> registry =
        std::make_shared<TFolderHandleRegistry>();
    return registry;
  }

  void Touch(TFolderHandle* pHandle) {
    std::lock_guard lock(fLock);
    if (pHandle->fLastUse == fClock && fClock != 0) return;
    if (pHandle->fLastUse) fOpen.erase(pHandle->fLastUse);
    pHandle->fLastUse = ++fClock;
    fOpen[pHandle->fLastUse] = pHandle;
  }

  void Forget(TFolderHandle* pHandle) {
    std::lock_guard lock(fLock);
    if (pHandle->fLastUse) fOpen.erase(pHandle->fLastUse);
    pHandle->fLastUse = 0;
  }

  // Parks the least recently used handles beyond the cap, never pKeep.
  void Trim(TFolderHandle* pKeep) {
    const std::size_t max = max_open_handles();
    for (;;) {
      TFolderHandle* victim = nullptr;
      {
        std::lock_guard lock(fLock);
        if (fOpen.size() <= max) return;
        for (auto& [use, handle] : fOpen)
          if (handle != pKeep) {
            victim = handle;
            break;
          }
        if (!victim) return;
      }
      victim->Park();
    }
  }

  std::size_t Count() {
    std::lock_guard lock(fLock);
    return fOpen.size();
  }

 private:
  std::mutex fLock;
  std::map<std::uint64_t, TFolderHandle*> fOpen;
  std::uint64_t fClock = 0;
};

std::shared_ptr<TFolderHandle> TFolderHandle::ForPath(std::string pPath,
                                                      platform::TOpenFolderOptions pOptions) {
  auto h = std::make_shared<TFolderHandle>(TKey{});
  h->fPath = std::move(pPath);
  h->fOptions = pOptions;
  return h;
}

std::shared_ptr<TFolderHandle> TFolderHandle::ForChild(std::shared_ptr<TFolderHandle> pParent,
                                                       std::string pName, std::string pPath,
                                                       platform::TOpenFolderOptions pOptions) {
  auto h = std::make_shared<TFolderHandle>(TKey{});
  h->fParent = std::move(pParent);
  h->fName = std::move(pName);
  // Only a path the system accepts in one piece is kept for reopening.
  if (pPath.size() < PATH_MAX - 1) h->fPath = std::move(pPath);
  h->fOptions = pOptions;
  return h;
}

TFolderHandle::~TFolderHandle() {
  if (fRegistry) fRegistry->Forget(this);
}

Result<TFileDescriptor> TFolderHandle::Reopen() {
  // A short path opens directly; a long one through the parent's descriptor.
  if (!fParent || (!fPath.empty() && WasOpened())) {
    auto fd = platform::OpenFolderAt(platform::kCurrentFolderFd, fPath, fOptions);
    if (fd || !fParent) return fd;
  }
  auto parent_fd = fParent->Acquire();
  if (!parent_fd) return Result<TFileDescriptor>::failure(parent_fd.error());
  return platform::OpenFolderAt(parent_fd.value(), fName, fOptions);
}

Result<int> TFolderHandle::Acquire() {
  if (!fRegistry) fRegistry = TFolderHandleRegistry::ForThisThread();
  auto& registry = *fRegistry;
  if (fFd.valid()) {
    registry.Touch(this);
    return fFd.get();
  }
  auto fd = Reopen();
  if (!fd) return Result<int>::failure(fd.error());
  auto st = platform::StatDescriptor(fd->get(), platform::sfInode);
  if (WasOpened()) {
    // The same folder as before, or it was replaced behind our back.
    if (!st || st->fDevice != fDevice || st->fInode != fInode)
      return Result<int>::failure(platform::kErrorPathNotFound);
  } else if (st) {
    fDevice = st->fDevice;
    fInode = st->fInode;
  }
  if (fParked) {
    fParked = false;
    if (!platform::SeekFolder(fd->get(), fResumeOffset))
      return Result<int>::failure(platform::kErrorIoDevice);
  }
  fFd = std::move(fd.value());
  registry.Touch(this);
  registry.Trim(this);
  return fFd.get();
}

void TFolderHandle::Adopt(TFileDescriptor pFd) {
  auto st = platform::StatDescriptor(pFd.get(), platform::sfInode);
  if (!st || st->fDevice != fDevice || st->fInode != fInode) return;
  if (!platform::SeekFolder(pFd.get(), fResumeOffset)) return;
  fParked = false;
  fFd = std::move(pFd);
  if (!fRegistry) fRegistry = TFolderHandleRegistry::ForThisThread();
  fRegistry->Touch(this);
}

void TFolderHandle::Park() {
  if (!fFd.valid()) return;
  auto pos = platform::TellFolder(fFd.get());
  fResumeOffset = pos ? pos.value() : 0;
  fParked = pos.ok();
  if (fRegistry) fRegistry->Forget(this);
  fFd.Close();
}

void TFolderHandle::Close() {
  if (fFd.valid() && fParent && fParent->fParked && !fParent->fFd.valid()) {
    // Going back up a deep tree: hand the parent its descriptor through "..".
    auto up = platform::OpenParentFolder(fFd.get());
    if (up) fParent->Adopt(std::move(up.value()));
  }
  if (fRegistry) {
    fRegistry->Forget(this);
    fRegistry->Trim(nullptr);
  }
  fFd.Close();
  fParked = false;
  fResumeOffset = 0;
}

TDescriptorBudget DescriptorBudget(std::uint64_t pLimit) {
  // The standard streams, then a reserve for what opens files beside the walk: the file
  // being hashed or read for properties, libraries loaded on first use and their
  // configuration, the database and its journal, log files, account lookups, long paths.
  const std::uint64_t available = pLimit > 3 ? pLimit - 3 : 0;
  const std::uint64_t reserve = std::clamp<std::uint64_t>(available / 2, 4, 24);
  const std::uint64_t pool = available > reserve ? available - reserve : 0;
  TDescriptorBudget budget;
  if (pool >= 16) {
    // The worker's open folders and its queued batches (each holds its folder), and as many
    // batches again that the walk itself may still hold: never more than half of the pool.
    budget.fReadAheadDepth = static_cast<std::size_t>(std::min<std::uint64_t>(64, pool / 8));
    budget.fReadAheadChunks = static_cast<std::size_t>(std::min<std::uint64_t>(256, pool / 8));
    budget.fWalk = static_cast<std::size_t>(std::min<std::uint64_t>(1024, pool / 2));
  } else {
    budget.fWalk = static_cast<std::size_t>(std::max<std::uint64_t>(2, pool));
  }
  return budget;
}

const TDescriptorBudget& ProcessDescriptorBudget() {
  static const TDescriptorBudget budget = [] {
    auto limit = platform::RaiseOpenFileLimit();
    return DescriptorBudget(limit.ok() ? limit.value() : 64);
  }();
  return budget;
}

void TFolderHandle::SetMaxOpenHandles(std::size_t pMax) { g_max_open = pMax < 2 ? 2 : pMax; }
std::size_t TFolderHandle::MaxOpenHandles() { return max_open_handles(); }
std::size_t TFolderHandle::OpenHandles() { return TFolderHandleRegistry::ForThisThread()->Count(); }

}  // namespace qor::enumerators
