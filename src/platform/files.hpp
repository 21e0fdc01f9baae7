#pragma once
// Folder handles and the calls the folder enumerators make: batched directory reads,
// stat with only the fields needed, opens relative to a folder handle, extended attributes
// and link targets. Items are named relative to an open folder, so path length never limits
// a walk.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.hpp"
#include "platform/file_time.hpp"

namespace qor::platform {

#ifdef _WIN32
inline constexpr char kPathDelimiter = '\\';
// The characters that separate the parts of a path the user gives.
inline constexpr const char* kPathSeparators = "\\/";
#else
inline constexpr char kPathDelimiter = '/';
inline constexpr const char* kPathSeparators = "/";
#endif

// A move-only open file or folder descriptor.
class TFileDescriptor {
 public:
  TFileDescriptor() = default;
  explicit TFileDescriptor(int pFd) : fFd(pFd) {}
  TFileDescriptor(TFileDescriptor&& pOther) noexcept : fFd(pOther.fFd) { pOther.fFd = -1; }
  TFileDescriptor& operator=(TFileDescriptor&& pOther) noexcept;
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  ~TFileDescriptor() { Close(); }

  bool valid() const { return fFd >= 0; }
  int get() const { return fFd; }
  void Close();

 private:
  int fFd = -1;
};

// The descriptor that names "relative to the current folder".
inline constexpr int kCurrentFolderFd = -100;

enum class TEntryType : std::uint8_t {
  etUnknown,
  etRegular,
  etDirectory,
  etSymlink,
  etCharDevice,
  etBlockDevice,
  etFifo,
  etSocket
};

struct TOpenFolderOptions {
  bool fFollowLinks = false;   // a final symbolic link is followed
  bool fNoAccessTime = false;  // try not to change access times (falls back silently)
};

// Opens a folder relative to pDirFd (kCurrentFolderFd or an open folder); an absolute pName
// ignores pDirFd. ENOTDIR gives 267, ENOENT 3.
Result<TFileDescriptor> OpenFolderAt(int pDirFd, const std::string& pName,
                                     TOpenFolderOptions pOptions = {});
// Reopens a folder from one of its open children ("..").
Result<TFileDescriptor> OpenParentFolder(int pChildFd);

// Which fields a stat call needs.
enum TStatField : std::uint32_t {
  sfType = 0x1,   // the file type and mode bits
  sfSize = 0x2,   // size and allocated blocks
  sfTimes = 0x4,  // access and change time
  sfBirth = 0x8,  // creation time
  sfLinks = 0x10,
  sfOwner = 0x20,
  sfInode = 0x40,
  sfAll = 0x7F,
};

struct TFileStat {
  std::uint32_t fMask = 0;  // the TStatField bits answered
  TEntryType fType = TEntryType::etUnknown;
  std::uint32_t fMode = 0;  // permission bits
  std::uint64_t fLinks = 1;
  std::uint32_t fUid = 0;
  std::uint32_t fGid = 0;
  std::int64_t fSize = 0;
  std::int64_t fAllocated = 0;  // blocks * 512
  TQorFileTime fAccessTime;
  TQorFileTime fChangeTime;    // last write (mtime)
  TQorFileTime fCreationTime;  // 0 when the file system has no birth time
  std::uint64_t fInode = 0;
  std::uint64_t fDevice = 0;
  bool fCompressed = false;
  bool fEncrypted = false;
  bool fImmutable = false;
  std::uint32_t fBlockSize = 0;  // preferred I/O size
  // The item's attribute bits where the file system keeps them (Windows); 0 where they are
  // derived from the type, the mode and the name.
  std::uint32_t fNativeAttributes = 0;
};

// One getdents64 batch of a folder; entries are views into the batch buffer.
struct TDirEntry {
  std::string_view fName;
  TEntryType fType = TEntryType::etUnknown;
  std::uint64_t fInode = 0;
  std::int64_t fNextOffset = 0;  // seek position of the entry after this one
  // The entry's stat fields (those of its fMask) where the batch itself carries them (the
  // Windows directory query: type, sizes, times, attributes, file id); null where they take a
  // stat call (getdents64). Valid until the next NextEntry.
  const TFileStat* fStat = nullptr;
};

class TDirectoryBatch {
 public:
  static constexpr std::size_t kBatchSize = 65536;

  // Reads the next batch; false when the folder has no more entries.
  Result<bool> Read(int pDirFd);
  // Next entry of the batch ("." and ".." included); false when the batch is used up.
  bool NextEntry(TDirEntry& pEntry);
  // Back to the batch's first entry.
  void Rewind() { fPos = 0; }
  // Frees the buffer.
  void Release();

 private:
  std::vector<char> fBuffer;
  std::size_t fUsed = 0;
  std::size_t fPos = 0;
  TFileStat fEntryStat;  // the current entry's fields, where the batch has them
};

// Positions a folder descriptor for the next batch (0 = from the start).
Result<bool> SeekFolder(int pDirFd, std::int64_t pOffset);
// The read position of a folder descriptor, for SeekFolder after a reopen.
Result<std::int64_t> TellFolder(int pDirFd);

// Stats pName relative to pDirFd asking only for pFields; pFollowLinks follows a final link.
Result<TFileStat> StatAt(int pDirFd, const std::string& pName, std::uint32_t pFields,
                         bool pFollowLinks = false);
// The same with the classic fstatat call: every field but the birth time.
Result<TFileStat> LegacyStatAt(int pDirFd, const std::string& pName, bool pFollowLinks = false);
Result<TFileStat> StatDescriptor(int pFd, std::uint32_t pFields);

// Extended attributes in the user namespace of an item (the counterpart of alternate data
// streams): how many and the sum of their value sizes.
struct TUserXattrs {
  std::uint32_t fCount = 0;
  std::int64_t fTotalSize = 0;
};
Result<TUserXattrs> UserXattrsAt(int pDirFd, const std::string& pName);

// The target text of a symbolic link.
Result<std::string> ReadLinkAt(int pDirFd, const std::string& pName);

// The fundamental block size of the file system of an open folder.
Result<std::int64_t> ClusterSizeOf(int pFd);

// A classic directory stream (opendir/readdir), for the legacy enumerator.
class TDirStream {
 public:
  TDirStream() = default;
  TDirStream(TDirStream&& pOther) noexcept;
  TDirStream& operator=(TDirStream&& pOther) noexcept;
  TDirStream(const TDirStream&) = delete;
  TDirStream& operator=(const TDirStream&) = delete;
  ~TDirStream() { Close(); }

  // Opens the folder at pDirFd/pName.
  static Result<TDirStream> Open(int pDirFd, const std::string& pName, TOpenFolderOptions pOptions);
  bool valid() const { return fDir != nullptr; }
  // The descriptor of the stream, for *at calls.
  int fd() const;
  // Next entry ("." and ".." included); false at the end.
  bool Next(TDirEntry& pEntry);
  void Close();

 private:
  void* fDir = nullptr;  // DIR*
};

}  // namespace qor::platform
