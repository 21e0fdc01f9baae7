#pragma once
// An open folder of a walk that may be parked: when more folders are open than the cap
// allows, the least recently used one closes its descriptor and remembers its read position;
// it reopens on its next use (by path, from its open child through "..", or by name from its
// parent). So a tree deeper than the descriptors available is still walked completely.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace qor::enumerators {

class TFolderHandleRegistry;

// How the open-file limit of the process is shared out among the walk's folders and the
// read-ahead's, after a reserve for everything else that opens files (hashing, libraries
// loaded on first use, the database, logs). No read-ahead when too few are left for it.
struct TDescriptorBudget {
  std::size_t fWalk = 2;             // folders the walk keeps open (the rest are parked)
  std::size_t fReadAheadDepth = 0;   // folders the worker keeps open; 0: no read-ahead
  std::size_t fReadAheadChunks = 0;  // batches queued ahead (each holds its folder)
};
TDescriptorBudget DescriptorBudget(std::uint64_t pLimit);
// The budget for the process's own limit (raised to its hard limit first), asked once.
const TDescriptorBudget& ProcessDescriptorBudget();

class TFolderHandle {
 public:
  // A folder named by a path (relative paths are relative to the current folder).
  static std::shared_ptr<TFolderHandle> ForPath(std::string pPath,
                                                platform::TOpenFolderOptions pOptions);
  // A folder named relative to its parent folder; pPath is its full path (kept when short
  // enough to reopen by).
  static std::shared_ptr<TFolderHandle> ForChild(std::shared_ptr<TFolderHandle> pParent,
                                                 std::string pName, std::string pPath,
                                                 platform::TOpenFolderOptions pOptions);
  struct TKey {
    explicit TKey() = default;
  };
  explicit TFolderHandle(TKey) {}
  ~TFolderHandle();
  TFolderHandle(const TFolderHandle&) = delete;
  TFolderHandle& operator=(const TFolderHandle&) = delete;

  // The descriptor, opening or reopening the folder; valid until the next Acquire of any
  // handle on this thread. A reopened folder continues where its reading stopped.
  platform::Result<int> Acquire();
  // The level is done: the descriptor closes and the next Acquire starts from the beginning.
  // A parked parent is reopened from this folder first ("..") while the descriptor exists.
  void Close();
  bool IsOpen() const { return fFd.valid(); }
  // The folder was opened at least once (and so exists as a folder).
  bool WasOpened() const { return fDevice != 0 || fInode != 0; }

  // At most this many folder descriptors stay open per thread (the rest are parked).
  static void SetMaxOpenHandles(std::size_t pMax);
  static std::size_t MaxOpenHandles();
  static std::size_t OpenHandles();

 private:
  platform::Result<platform::TFileDescriptor> Reopen();
  void Park();
  void Adopt(platform::TFileDescriptor pFd);
  friend class TFolderHandleRegistry;

  std::shared_ptr<TFolderHandleRegistry> fRegistry;  // of the thread that opened it

  std::shared_ptr<TFolderHandle> fParent;
  std::string fName;  // relative to fParent; empty for a path handle
  std::string fPath;
  platform::TOpenFolderOptions fOptions;
  platform::TFileDescriptor fFd;
  std::uint64_t fDevice = 0;
  std::uint64_t fInode = 0;
  std::int64_t fResumeOffset = 0;  // read position of a parked folder
  bool fParked = false;
  std::uint64_t fLastUse = 0;
};

}  // namespace qor::enumerators
