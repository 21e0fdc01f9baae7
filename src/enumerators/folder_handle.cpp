/*
 * Keeps folder descriptors open under a process-wide cap. Each TFolderHandle holds a path, or a
 * parent and a name, and opens its descriptor lazily in Acquire. A registry orders the open
 * handles by last use. When the count exceeds the cap, the least recently used handle is parked:
 * its read offset is saved and its descriptor closed. A later Acquire reopens it, checks that the
 * device and inode are unchanged, and seeks back. Close on a child can give a parked parent its
 * descriptor back by opening ".." from the child.
 */
#include "enumerators/folder_handle.hpp"

#include <limits.h>

#include <map>
#include <mutex>

#include "platform/system.hpp"

namespace qor::enumerators {

using platform::ErrorCode;
using platform::Result;
using platform::TFileDescriptor;

// Open handles by last use; the oldest is parked when the cap is exceeded.
class TFolderHandleRegistry {
 public:
  static TFolderHandleRegistry& Instance() {
    static TFolderHandleRegistry r;
    return r;
  }

  // Every use stamps the handle with a new clock value, and the map is keyed by stamp, so its
  // first entry is always the least recently used handle. A handle that already holds the newest
  // stamp is left alone.
  void Touch(TFolderHandle* pHandle) {
    std::lock_guard lock(fLock);
    if (pHandle->fLastUse == fClock && fClock != 0) return;
    if (pHandle->fLastUse) fOpen.erase(pHandle->fLastUse);
    pHandle->fLastUse = ++fClock;
    fOpen[pHandle->fLastUse] = pHandle;
  }

  // A stamp of 0 marks a handle that is not in the map.
  void Forget(TFolderHandle* pHandle) {
    std::lock_guard lock(fLock);
    if (pHandle->fLastUse) fOpen.erase(pHandle->fLastUse);
    pHandle->fLastUse = 0;
  }

  // Parks the least recently used handles beyond the cap, never pKeep.
  void Trim(TFolderHandle* pKeep) {
    // The victim is picked under the lock but parked after the lock is released, because Park
    // calls Forget, which takes the same non-recursive mutex.
    for (;;) {
      TFolderHandle* victim = nullptr;
      {
        std::lock_guard lock(fLock);
        if (fOpen.size() <= MaxLocked()) return;
        for (auto& [use, handle] : fOpen)
          if (handle != pKeep) {
            victim = handle;
            break;
          }
        // If only pKeep is left, trimming stops even above the cap.
        if (!victim) return;
      }
      victim->Park();
    }
  }

  std::size_t Max() {
    std::lock_guard lock(fLock);
    return MaxLocked();
  }
  void SetMax(std::size_t pMax) {
    std::lock_guard lock(fLock);
    // Values below 2 become 2, so 0 cannot bring back the computed default.
    fMax = pMax < 2 ? 2 : pMax;
  }
  std::size_t Count() {
    std::lock_guard lock(fLock);
    return fOpen.size();
  }

 private:
  std::size_t MaxLocked() {
    // Computed once on first need: a limit of 1024 gives 256, a limit of 40 gives 10 and is raised
    // to 16, 8192 gives 2048 and is cut to 1024, and a failed query gives 64.
    if (fMax == 0) {
      // A quarter of the descriptors a process may hold, leaving room for everything else.
      auto limit = platform::RaiseOpenFileLimit();
      std::uint64_t n = limit.ok() ? limit.value() / 4 : 64;
      fMax = static_cast<std::size_t>(n < 16 ? 16 : (n > 1024 ? 1024 : n));
    }
    return fMax;
  }

  std::mutex fLock;
  std::map<std::uint64_t, TFolderHandle*> fOpen;
  std::uint64_t fClock = 0;
  std::size_t fMax = 0;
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

TFolderHandle::~TFolderHandle() { TFolderHandleRegistry::Instance().Forget(this); }

// A root always opens by its path, and its failure is returned as is. A child uses its own path
// only after a first open and only when the path was kept. Otherwise, or when that open fails, the
// child opens its name relative to the parent's descriptor.
Result<TFileDescriptor> TFolderHandle::Reopen() {
  // A short path opens directly; a long one through the parent's descriptor.
  if (!fParent || (!fPath.empty() && WasOpened())) {
    auto fd = platform::OpenFolderAt(platform::kCurrentFolderFd, fPath, fOptions);
    if (fd || !fParent) return fd;
  }
  // Acquiring the parent may itself reopen the parent and trim other handles.
  auto parent_fd = fParent->Acquire();
  if (!parent_fd) return Result<TFileDescriptor>::failure(parent_fd.error());
  return platform::OpenFolderAt(parent_fd.value(), fName, fOptions);
}

Result<int> TFolderHandle::Acquire() {
  auto& registry = TFolderHandleRegistry::Instance();
  if (fFd.valid()) {
    registry.Touch(this);
    return fFd.get();
  }
  auto fd = Reopen();
  if (!fd) return Result<int>::failure(fd.error());
  auto st = platform::StatDescriptor(fd->get(), platform::sfInode);
  // The first open records the device and inode. Each reopen must match them, or Acquire reports
  // the path as not found.
  if (WasOpened()) {
    // The same folder as before, or it was replaced behind our back.
    if (!st || st->fDevice != fDevice || st->fInode != fInode)
      return Result<int>::failure(platform::kErrorPathNotFound);
  } else if (st) {
    fDevice = st->fDevice;
    fInode = st->fInode;
  }
  // Resumes the listing at the offset saved by Park, so a parked enumeration neither repeats nor
  // skips entries.
  if (fParked) {
    fParked = false;
    if (!platform::SeekFolder(fd->get(), fResumeOffset))
      return Result<int>::failure(platform::kErrorIoDevice);
  }
  fFd = std::move(fd.value());
  registry.Touch(this);
  // Touching before trimming makes this handle the newest, and passing it to Trim also exempts it,
  // so the descriptor about to be returned stays open.
  registry.Trim(this);
  return fFd.get();
}

// Takes the descriptor only if it is the same folder and the saved offset can be restored.
// Otherwise the handle stays parked and the next Acquire reopens it.
void TFolderHandle::Adopt(TFileDescriptor pFd) {
  auto st = platform::StatDescriptor(pFd.get(), platform::sfInode);
  if (!st || st->fDevice != fDevice || st->fInode != fInode) return;
  if (!platform::SeekFolder(pFd.get(), fResumeOffset)) return;
  fParked = false;
  fFd = std::move(pFd);
  TFolderHandleRegistry::Instance().Touch(this);
}

void TFolderHandle::Park() {
  if (!fFd.valid()) return;
  // If the offset cannot be read, the handle is not marked parked, and a reopen starts the folder
  // from its beginning.
  auto pos = platform::TellFolder(fFd.get());
  fResumeOffset = pos ? pos.value() : 0;
  fParked = pos.ok();
  TFolderHandleRegistry::Instance().Forget(this);
  fFd.Close();
}

void TFolderHandle::Close() {
  // This applies only when the parent was parked and is still closed.
  if (fFd.valid() && fParent && fParent->fParked && !fParent->fFd.valid()) {
    // Going back up a deep tree: hand the parent its descriptor through "..".
    auto up = platform::OpenParentFolder(fFd.get());
    if (up) fParent->Adopt(std::move(up.value()));
  }
  TFolderHandleRegistry::Instance().Forget(this);
  fFd.Close();
  fParked = false;
  fResumeOffset = 0;
  // Adopt registers a descriptor without trimming, so the cap is enforced again here.
  TFolderHandleRegistry::Instance().Trim(nullptr);
}

void TFolderHandle::SetMaxOpenHandles(std::size_t pMax) {
  TFolderHandleRegistry::Instance().SetMax(pMax);
}
std::size_t TFolderHandle::MaxOpenHandles() { return TFolderHandleRegistry::Instance().Max(); }
std::size_t TFolderHandle::OpenHandles() { return TFolderHandleRegistry::Instance().Count(); }

}  // namespace qor::enumerators
