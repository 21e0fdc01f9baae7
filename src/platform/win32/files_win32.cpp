// Folders and file information through the native API: NtQueryDirectoryFile batches for the
// default enumerator, FindFirstFileExW for the legacy one, handle information for the rest.
#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/accounts.hpp"
#include "platform/files.hpp"
#include "platform/win32/handle_table.hpp"
#include "platform/win32/owner_ids.hpp"
#include "platform/win32/wide_text.hpp"

// These are the two native calls used by the batch enumerator. The directory query fills a buffer
// with chained records, and an NTSTATUS failure is turned into a Win32 error code for the Result.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK,
                                               PVOID, ULONG, FILE_INFORMATION_CLASS, BOOLEAN,
                                               PUNICODE_STRING, BOOLEAN);
extern "C" ULONG NTAPI RtlNtStatusToDosError(NTSTATUS);

namespace qor::platform {
namespace win32 {
namespace {

// Holds what is known about each open folder descriptor: the wide path it was opened with, used to
// build paths relative to it, and the batch enumerator's position.
struct TFolderState {
  std::wstring fPath;
  TQueryPosition fPosition;
};

// Guards the folder table; every accessor below takes it.
std::mutex g_lock;
std::unordered_map<int, TFolderState>& folders() {
  // A function-local static, so the table is built on first use.
  static std::unordered_map<int, TFolderState> table;
  return table;
}

}  // namespace

void remember_folder(int pFd, std::wstring pPath) {
  std::lock_guard guard(g_lock);
  // Registering a descriptor again replaces its path and resets its position.
  folders()[pFd] = TFolderState{std::move(pPath), {}};
}

void forget_folder(int pFd) {
  std::lock_guard guard(g_lock);
  folders().erase(pFd);
}

std::wstring folder_path(int pFd) {
  std::lock_guard guard(g_lock);
  auto it = folders().find(pFd);
  // An unknown descriptor gives an empty path.
  return it == folders().end() ? std::wstring() : it->second.fPath;
}

TQueryPosition& query_position(int pFd) {
  std::lock_guard guard(g_lock);
  // Creates a default entry when the descriptor is not known yet.
  return folders()[pFd].fPosition;
}

namespace {

// A name the plain form would change: trailing dots and blanks are cut, and device names
// ("aux.txt", "CON") name the device wherever they stand.
bool plain_form_changes(std::wstring_view pName) {
  if (pName.empty()) return false;
  if (pName.back() == L'.' || pName.back() == L' ') return true;
  // The device test looks at the part before the first dot, with trailing blanks cut. For example,
  // "aux .txt" gives "aux", and "com1.log" gives "com1".
  std::wstring_view stem = pName.substr(0, pName.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  auto same = [](std::wstring_view pA, std::wstring_view pB) {
    return pA.size() == pB.size() &&
           CompareStringOrdinal(pA.data(), static_cast<int>(pA.size()), pB.data(),
                                static_cast<int>(pB.size()), TRUE) == CSTR_EQUAL;
  };
  // Compared without regard to case, so "con" and "Con" both match.
  for (std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (same(stem, device)) return true;
  // COM and LPT are devices only when followed by exactly one digit 1 to 9 or a superscript one,
  // two or three. Names such as "COM0" and "COM10" are ordinary.
  if (stem.size() != 4 || !(same(stem.substr(0, 3), L"COM") || same(stem.substr(0, 3), L"LPT")))
    return false;
  wchar_t digit = stem[3];
  return (digit >= L'1' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' ||
         digit == L'\u00b3';
}

}  // namespace

std::wstring path_at(int pDirFd, const std::string& pName) {
  std::wstring name = to_wide(pName);
  // Forward slashes become backslashes, since a path with the extended prefix is passed on without
  // that conversion.
  for (auto& c : name)
    if (c == L'/') c = L'\\';
  // Absolute names, already prefixed names and names relative to the current folder do not use a
  // folder's path. An empty name there stands for ".".
  if (pDirFd == kCurrentFolderFd || is_absolute(name) || has_long_prefix(name))
    return long_path(name.empty() ? std::wstring(L".") : name);
  std::wstring base = folder_path(pDirFd);
  // An empty name under an open folder is the folder itself, with its remembered path returned as
  // stored.
  if (name.empty()) return base;
  if (!base.empty() && base.back() != L'\\') base += L'\\';
  // A name met in a listing is one component, already canonical: joined as it is.
  if (name.find(L'\\') != std::wstring::npos) return long_path(base + name);
  std::wstring path = base + name;
  // A single component gets the extended prefix only when the joined path is longer than
  // kMaxPlainPath, or when the plain form would alter it, as with "report." or "nul.txt".
  return path.size() > kMaxPlainPath || plain_form_changes(name) ? extended_path(path) : path;
}

}  // namespace win32

namespace {

using win32::handle_of;
using win32::fd_of;

// The FILE_ID_BOTH_DIR_INFORMATION record of the directory query.
struct TIdBothDirInfo {
  // Byte distance from this record to the next one in the buffer; it is 0 on the last record.
  ULONG NextEntryOffset;
  ULONG FileIndex;
  LARGE_INTEGER CreationTime;
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  LARGE_INTEGER EndOfFile;
  LARGE_INTEGER AllocationSize;
  ULONG FileAttributes;
  // Given in bytes, not characters, and the name is not NUL-terminated.
  ULONG FileNameLength;
  ULONG EaSize;  // the reparse tag for reparse points
  CCHAR ShortNameLength;
  WCHAR ShortName[12];
  LARGE_INTEGER FileId;
  // Only the first character is declared; the name runs FileNameLength bytes from this point.
  WCHAR FileName[1];
};
constexpr auto kFileIdBothDirectoryInformation = static_cast<FILE_INFORMATION_CLASS>(37);
constexpr NTSTATUS kStatusNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);

TEntryType type_from_attributes(DWORD pAttributes, DWORD pReparseTag) {
  // Only symbolic links and mount points count as links. Other reparse points fall through and are
  // typed by their folder or device attributes.
  if ((pAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      (pReparseTag == IO_REPARSE_TAG_SYMLINK || pReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
    return TEntryType::etSymlink;
  if (pAttributes & FILE_ATTRIBUTE_DIRECTORY) return TEntryType::etDirectory;
  // Checked after the directory test, so an entry with both attributes is a folder.
  if (pAttributes & FILE_ATTRIBUTE_DEVICE) return TEntryType::etCharDevice;
  return TEntryType::etRegular;
}

TQorFileTime file_time(const FILETIME& pTime) {
  // Joins the high and low halves of the FILETIME 100-nanosecond count into one 64-bit value.
  return TQorFileTime{(static_cast<std::uint64_t>(pTime.dwHighDateTime) << 32) | pTime.dwLowDateTime};
}

// Our own record in the batch buffer: the entry's fields, then its UTF-8 name and a NUL.
struct TBatchRecord {
  // Size of the whole record including its name and NUL. NextEntry advances fPos by this amount.
  std::uint32_t fLength;
  std::uint32_t fAttributes;
  std::uint8_t fType;
  std::uint64_t fInode;
  // The position after this entry, the value TellFolder reports once it has been read.
  std::int64_t fNext;
  std::int64_t fSize;
  std::int64_t fAllocated;
  std::uint64_t fAccessTime;
  std::uint64_t fChangeTime;
  std::uint64_t fCreationTime;
};

// What the directory query answers for every entry without opening it.
constexpr std::uint32_t kBatchStatFields = sfType | sfSize | sfTimes | sfBirth | sfInode;

DWORD open_flags(bool pFollow) {
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open folders. When not following, a link is opened
  // itself.
  return FILE_FLAG_BACKUP_SEMANTICS | (pFollow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle for information only (no read access needed), closed on scope exit.
struct TInfoHandle {
  HANDLE fHandle;
  // READ_CONTROL is asked for first. When that open fails, a second open with attribute access
  // alone is tried, and valid() tells whether either worked.
  explicit TInfoHandle(const std::wstring& pPath, bool pFollow)
      : fHandle(CreateFileW(pPath.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll, nullptr,
                            OPEN_EXISTING, open_flags(pFollow), nullptr)) {
    if (fHandle == INVALID_HANDLE_VALUE)
      fHandle = CreateFileW(pPath.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            open_flags(pFollow), nullptr);
  }
  ~TInfoHandle() {
    if (fHandle != INVALID_HANDLE_VALUE) CloseHandle(fHandle);
  }
  bool valid() const { return fHandle != INVALID_HANDLE_VALUE; }
};

DWORD reparse_tag_of(const std::wstring& pPath) {
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW(pPath.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return 0;
  FindClose(find);
  // For a reparse point, dwReserved0 of the find data holds its tag. The result is 0 when the name
  // cannot be found.
  return data.dwReserved0;
}

// Mode bits as the POSIX side reports them, so the columns built on them read the same.
std::uint32_t mode_from_attributes(DWORD pAttributes) {
  // A read-only file gives 0644 with the write bits 0222 cleared, which is 0444. A writable folder
  // gives 0755.
  std::uint32_t mode = (pAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0755 : 0644;
  if (pAttributes & FILE_ATTRIBUTE_READONLY) mode &= ~0222u;
  return mode;
}

Result<TFileStat> stat_handle(HANDLE pHandle, const std::wstring& pPath, std::uint32_t pFields,
                              bool pFollow) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(pHandle, &info)) return win32::last_error<TFileStat>();
  TFileStat st;
  st.fMask = pFields;
  DWORD tag = 0;
  // The tag is looked up only when the link itself was opened. A followed handle describes the
  // target, and tag 0 keeps it typed as a folder or file.
  if (!pFollow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    FILE_ATTRIBUTE_TAG_INFO tag_info{};
    if (GetFileInformationByHandleEx(pHandle, FileAttributeTagInfo, &tag_info, sizeof tag_info))
      tag = tag_info.ReparseTag;
  }
  st.fType = type_from_attributes(info.dwFileAttributes, tag);
  st.fMode = mode_from_attributes(info.dwFileAttributes);
  st.fLinks = info.nNumberOfLinks;
  st.fAccessTime = file_time(info.ftLastAccessTime);
  st.fChangeTime = file_time(info.ftLastWriteTime);
  st.fCreationTime = file_time(info.ftCreationTime);
  st.fInode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  // The volume serial stands in for the device number, so fDevice together with fInode identifies
  // a file.
  st.fDevice = info.dwVolumeSerialNumber;
  st.fCompressed = (info.dwFileAttributes & FILE_ATTRIBUTE_COMPRESSED) != 0;
  st.fEncrypted = (info.dwFileAttributes & FILE_ATTRIBUTE_ENCRYPTED) != 0;
  st.fNativeAttributes = info.dwFileAttributes;
  // A fixed block size, not read from the volume.
  st.fBlockSize = 4096;
  // Size and allocation are filled only for regular files; for other types they are left
  // untouched.
  if (st.fType == TEntryType::etRegular) {
    st.fSize = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                         info.nFileSizeLow);
    FILE_STANDARD_INFO standard{};
    // When the allocation query fails, the logical size stands in for it.
    st.fAllocated = GetFileInformationByHandleEx(pHandle, FileStandardInfo, &standard,
                                                 sizeof standard)
                        ? standard.AllocationSize.QuadPart
                        : st.fSize;
  }
  // The owner is looked up only when sfOwner is asked for.
  if (pFields & sfOwner) {
    auto owner = win32::owner_ids_of_handle(pHandle);
    st.fUid = owner.fUser;
    st.fGid = owner.fGroup;
  }
  (void)pPath;
  return st;
}

}  // namespace

void TFileDescriptor::Close() {
  if (fFd >= 0) {
    // The table entry is dropped before the handle is closed, so this descriptor number no longer
    // maps to a path.
    win32::forget_folder(fFd);
    CloseHandle(handle_of(fFd));
  }
  fFd = -1;
}

Result<TFileDescriptor> OpenFolderAt(int pDirFd, const std::string& pName,
                                     TOpenFolderOptions pOptions) {
  std::wstring path = win32::path_at(pDirFd, pName);
  // Opened for listing with full sharing, so other processes can still change or delete entries
  // while the folder is open here.
  HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              kShareAll, nullptr, OPEN_EXISTING, open_flags(pOptions.fFollowLinks),
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    // A missing folder is "path not found", whichever part of the path is missing.
    return Result<TFileDescriptor>::failure(code == ERROR_FILE_NOT_FOUND ? kErrorPathNotFound : code);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // A name that opens but is not a folder, or an unfollowed link, is rejected with kErrorDirectory
  // after its handle is closed.
  if (!GetFileInformationByHandle(handle, &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (!pOptions.fFollowLinks && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
    CloseHandle(handle);
    return Result<TFileDescriptor>::failure(kErrorDirectory);
  }
  int fd = fd_of(handle);
  // The path is remembered under the new descriptor so path_at can join names inside the folder.
  win32::remember_folder(fd, path);
  return TFileDescriptor(fd);
}

Result<TFileDescriptor> OpenParentFolder(int pChildFd) {
  std::wstring path = win32::folder_path(pChildFd);
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  auto cut = path.find_last_of(L'\\');
  if (cut == std::wstring::npos) return Result<TFileDescriptor>::failure(kErrorPathNotFound);
  return OpenFolderAt(kCurrentFolderFd, win32::to_utf8(path.substr(0, cut + 1)), {true, false});
}

Result<bool> TDirectoryBatch::Read(int pDirFd) {
  // One uninitialised scratch buffer of kBatchSize bytes per thread, allocated once. Only the
  // records copied into fBuffer outlive the call.
  thread_local const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(kBatchSize);
  fPos = 0;
  fUsed = 0;
  fBuffer.clear();
  auto& position = win32::query_position(pDirFd);
  // A pending seek (fSkip >= 0) restarts the query from the first entry and skips that many
  // entries. A value of -1 continues where the last query stopped. The skip is consumed here, so
  // it applies to this Read only.
  bool restart = position.fSkip >= 0;
  std::int64_t skip = restart ? position.fSkip : 0;
  position.fSkip = -1;
  for (;;) {
    IO_STATUS_BLOCK status{};
    NTSTATUS rc = NtQueryDirectoryFile(handle_of(pDirFd), nullptr, nullptr, nullptr, &status,
                                       scratch.get(), kBatchSize, kFileIdBothDirectoryInformation,
                                       FALSE, nullptr, restart ? TRUE : FALSE);
    restart = false;
    // No more entries ends the listing with false, also when a skip ran past the end.
    if (rc == kStatusNoMoreFiles) return false;
    // Any other negative status is an error and is mapped to a Win32 code.
    if (rc < 0) return Result<bool>::failure(RtlNtStatusToDosError(rc));
    for (ULONG offset = 0;;) {
      const auto* info = reinterpret_cast<const TIdBothDirInfo*>(scratch.get() + offset);
      // Entries handed out before the seek are passed over without touching fEntriesRead, which
      // SeekFolder already set to the offset.
      if (skip > 0) {
        --skip;
      } else {
        std::string name = win32::to_utf8(
            std::wstring_view(info->FileName, info->FileNameLength / sizeof(WCHAR)));
        TBatchRecord record{};
        record.fLength = static_cast<std::uint32_t>(sizeof record + name.size() + 1);
        record.fAttributes = info->FileAttributes;
        record.fType = static_cast<std::uint8_t>(type_from_attributes(
            info->FileAttributes,
            (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info->EaSize : 0));
        record.fInode = static_cast<std::uint64_t>(info->FileId.QuadPart);
        // Each entry's next offset is the running count. The third entry read gets 3, and
        // SeekFolder with 3 later resumes right after it.
        record.fNext = ++position.fEntriesRead;
        record.fSize = info->EndOfFile.QuadPart;
        record.fAllocated = info->AllocationSize.QuadPart;
        record.fAccessTime = static_cast<std::uint64_t>(info->LastAccessTime.QuadPart);
        record.fChangeTime = static_cast<std::uint64_t>(info->LastWriteTime.QuadPart);
        record.fCreationTime = static_cast<std::uint64_t>(info->CreationTime.QuadPart);
        const auto* bytes = reinterpret_cast<const char*>(&record);
        fBuffer.insert(fBuffer.end(), bytes, bytes + sizeof record);
        fBuffer.insert(fBuffer.end(), name.begin(), name.end());
        fBuffer.push_back('\0');
      }
      if (info->NextEntryOffset == 0) break;
      offset += info->NextEntryOffset;
    }
    // A batch used up entirely by skipping fetches the next one, so true is only returned with at
    // least one record.
    if (!fBuffer.empty()) break;
  }
  fUsed = fBuffer.size();
  return true;
}

bool TDirectoryBatch::NextEntry(TDirEntry& pEntry) {
  // fUsed is 0 after a failed Read and after Release, so such a batch yields no entries.
  if (fPos >= fUsed) return false;
  TBatchRecord record;
  // Copied out with memcpy because records sit at arbitrary offsets in the char buffer and may be
  // unaligned.
  std::memcpy(&record, fBuffer.data() + fPos, sizeof record);
  // The name points into fBuffer and is valid only until the next Read or Release.
  pEntry.fName = std::string_view(fBuffer.data() + fPos + sizeof record);
  pEntry.fType = static_cast<TEntryType>(record.fType);
  pEntry.fInode = record.fInode;
  pEntry.fNextOffset = record.fNext;
  fPos += record.fLength;
  // The fields a stat call gives, as stat_handle fills them.
  TFileStat& st = fEntryStat;
  st = TFileStat{};
  st.fMask = kBatchStatFields;
  st.fType = pEntry.fType;
  st.fMode = mode_from_attributes(record.fAttributes);
  st.fNativeAttributes = record.fAttributes;
  st.fCompressed = (record.fAttributes & FILE_ATTRIBUTE_COMPRESSED) != 0;
  st.fEncrypted = (record.fAttributes & FILE_ATTRIBUTE_ENCRYPTED) != 0;
  st.fAccessTime = TQorFileTime{record.fAccessTime};
  st.fChangeTime = TQorFileTime{record.fChangeTime};
  st.fCreationTime = TQorFileTime{record.fCreationTime};
  st.fInode = record.fInode;
  st.fBlockSize = 4096;
  if (st.fType == TEntryType::etRegular) {
    st.fSize = record.fSize;
    st.fAllocated = record.fAllocated;
  }
  // fStat points at the batch's own member, which the next NextEntry call overwrites.
  pEntry.fStat = &st;
  return true;
}

void TDirectoryBatch::Release() {
  // Swapping with an empty vector frees the storage, which clear() would keep.
  std::vector<char>().swap(fBuffer);
  fUsed = fPos = 0;
}

// The directory query cannot seek: a seek restarts it and skips the entries already handed out.
Result<bool> SeekFolder(int pDirFd, std::int64_t pOffset) {
  auto& position = win32::query_position(pDirFd);
  position.fSkip = pOffset;
  // TellFolder reports the seek offset at once; the actual skipping happens on the next Read.
  position.fEntriesRead = pOffset;
  return true;
}

// Asking for an unknown descriptor creates a default position for it.
Result<std::int64_t> TellFolder(int pDirFd) { return win32::query_position(pDirFd).fEntriesRead; }

Result<TFileStat> StatAt(int pDirFd, const std::string& pName, std::uint32_t pFields,
                         bool pFollowLinks) {
  std::wstring path = win32::path_at(pDirFd, pName);
  // An empty name under an open folder describes the folder through its own handle, always
  // followed.
  if (pName.empty() && pDirFd != kCurrentFolderFd)
    return stat_handle(handle_of(pDirFd), path, pFields, true);
  TInfoHandle handle(path, pFollowLinks);
  if (!handle.valid()) {
    DWORD code = GetLastError();
    // Files open for exclusive use still answer the directory's own record.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // If this query fails too, the error returned is the one from the failed open.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
      return Result<TFileStat>::failure(code);
    TFileStat st;
    // Link count, file id and owner need a handle, so they are dropped from the mask of this
    // fallback.
    st.fMask = pFields & ~(sfLinks | sfInode | sfOwner);
    st.fType = type_from_attributes(data.dwFileAttributes,
                                    (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                                        ? reparse_tag_of(path)
                                        : 0);
    st.fMode = mode_from_attributes(data.dwFileAttributes);
    st.fNativeAttributes = data.dwFileAttributes;
    st.fAccessTime = file_time(data.ftLastAccessTime);
    st.fChangeTime = file_time(data.ftLastWriteTime);
    st.fCreationTime = file_time(data.ftCreationTime);
    if (st.fType == TEntryType::etRegular) {
      st.fSize = static_cast<std::int64_t>(
          (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
      // This query gives no allocation size, so the logical size stands in for it.
      st.fAllocated = st.fSize;
    }
    st.fBlockSize = 4096;
    return st;
  }
  return stat_handle(handle.fHandle, path, pFields, pFollowLinks);
}

Result<TFileStat> LegacyStatAt(int pDirFd, const std::string& pName, bool pFollowLinks) {
  auto st = StatAt(pDirFd, pName, sfAll & ~sfBirth, pFollowLinks);
  // The creation time is cleared on success even when the query filled it.
  if (st) st->fCreationTime = {};
  return st;
}

Result<TFileStat> StatDescriptor(int pFd, std::uint32_t pFields) {
  // For a folder descriptor the remembered path goes along; any other descriptor gets an empty
  // path.
  return stat_handle(handle_of(pFd), win32::folder_path(pFd), pFields, true);
}

// Alternate data streams: their count and the sizes of their contents.
Result<TUserXattrs> UserXattrsAt(int pDirFd, const std::string& pName) {
  std::wstring path = win32::path_at(pDirFd, pName);
  WIN32_FIND_STREAM_DATA data{};
  HANDLE find = FindFirstStreamW(path.c_str(), FindStreamInfoStandard, &data, 0);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    // End of streams, an invalid parameter or a call that is not implemented all report zero
    // streams instead of an error.
    if (code == ERROR_HANDLE_EOF || code == ERROR_INVALID_PARAMETER || code == ERROR_CALL_NOT_IMPLEMENTED)
      return TUserXattrs{};
    return Result<TUserXattrs>::failure(code);
  }
  TUserXattrs result;
  do {
    // The unnamed main stream is not counted. A file with one named stream of 10 bytes gives count
    // 1 and total 10.
    if (std::wcscmp(data.cStreamName, L"::$DATA") == 0) continue;
    ++result.fCount;
    result.fTotalSize += data.StreamSize.QuadPart;
  } while (FindNextStreamW(find, &data));
  FindClose(find);
  return result;
}

namespace {

// The symbolic-link and mount-point layouts of the reparse data.
struct TReparseData {
  ULONG ReparseTag;
  USHORT ReparseDataLength;
  USHORT Reserved;
  USHORT SubstituteNameOffset;
  USHORT SubstituteNameLength;
  USHORT PrintNameOffset;
  USHORT PrintNameLength;
};

}  // namespace

Result<std::string> ReadLinkAt(int pDirFd, const std::string& pName) {
  std::wstring path = win32::path_at(pDirFd, pName);
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return win32::last_error<std::string>();
  // Sized for the largest reparse buffer, so one call gets the whole record.
  std::vector<std::uint8_t> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  BOOL ok = DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                            static_cast<DWORD>(buffer.size()), &got, nullptr);
  // Read before CloseHandle, whose own result could overwrite the last error.
  DWORD code = GetLastError();
  CloseHandle(handle);
  // A name that is not a reparse point is reported as an invalid parameter.
  if (!ok) return Result<std::string>::failure(code == ERROR_NOT_A_REPARSE_POINT ? kErrorInvalidParameter : code);
  TReparseData header{};
  if (got < sizeof header) return Result<std::string>::failure(kErrorInvalidData);
  std::memcpy(&header, buffer.data(), sizeof header);
  std::size_t names = sizeof header;
  // Symbolic links carry a ULONG of flags between the header and their names; mount points do not.
  // Any other tag is not treated as a link.
  if (header.ReparseTag == IO_REPARSE_TAG_SYMLINK) names += sizeof(ULONG);  // the flags
  else if (header.ReparseTag != IO_REPARSE_TAG_MOUNT_POINT)
    return Result<std::string>::failure(kErrorInvalidParameter);
  // The print name is preferred; the substitute name is used only when the print name is empty.
  USHORT offset = header.PrintNameLength ? header.PrintNameOffset : header.SubstituteNameOffset;
  USHORT length = header.PrintNameLength ? header.PrintNameLength : header.SubstituteNameLength;
  // Offsets count from the start of the name buffer. A name reaching past the bytes returned is
  // invalid data.
  if (names + offset + length > got) return Result<std::string>::failure(kErrorInvalidData);
  std::wstring target(length / sizeof(WCHAR), L'\0');
  std::memcpy(target.data(), buffer.data() + names + offset, length);
  return win32::to_utf8(target);
}

Result<std::int64_t> ClusterSizeOf(int pFd) {
  std::wstring path = win32::folder_path(pFd);
  std::wstring root(MAX_PATH + 1, L'\0');
  if (!GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size())))
    return win32::last_error<std::int64_t>();
  DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceW(root.c_str(), &sectors, &bytes, &free_clusters, &clusters))
    return win32::last_error<std::int64_t>();
  // Cluster size is sectors per cluster times bytes per sector, for example 8 × 512 = 4096.
  return static_cast<std::int64_t>(sectors) * bytes;
}

// --- The legacy enumerator's stream: FindFirstFileExW / FindNextFileW ---

namespace {

// Owned through the stream's opaque fDir pointer. The destructor ends the search, and fFolder
// closes the folder.
struct TFindState {
  TFileDescriptor fFolder;  // the folder itself, for the calls relative to it
  HANDLE fFind = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW fData{};
  // The first find call already returns an entry, so entries are read one step ahead. This flag
  // says whether one is waiting.
  bool fHaveData = false;
  // Owns the UTF-8 text that the last TDirEntry's name points at, until the next call to Next.
  std::string fName;
  std::int64_t fCount = 0;
  ~TFindState() {
    if (fFind != INVALID_HANDLE_VALUE) FindClose(fFind);
  }
};

}  // namespace

Result<TDirStream> TDirStream::Open(int pDirFd, const std::string& pName,
                                    TOpenFolderOptions pOptions) {
  auto folder = OpenFolderAt(pDirFd, pName, pOptions);
  if (!folder) return Result<TDirStream>::failure(folder.error());
  auto state = std::make_unique<TFindState>();
  std::wstring pattern = win32::folder_path(folder->get());
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  // The search pattern is the folder's path plus "\*", for example C:\data\*.
  pattern += L'*';
  state->fFind = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state->fData,
                                  FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (state->fFind == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    // An empty result is not an error; the stream opens with no entry waiting.
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_NO_MORE_FILES)
      return Result<TDirStream>::failure(code);
  } else {
    state->fHaveData = true;
  }
  state->fFolder = std::move(folder.value());
  TDirStream stream;
  // Ownership moves to the stream, and Close deletes it.
  stream.fDir = state.release();
  return stream;
}

int TDirStream::fd() const { return fDir ? static_cast<TFindState*>(fDir)->fFolder.get() : -1; }

bool TDirStream::Next(TDirEntry& pEntry) {
  auto* state = static_cast<TFindState*>(fDir);
  if (!state || !state->fHaveData) return false;
  state->fName = win32::to_utf8(state->fData.cFileName);
  pEntry.fName = state->fName;
  pEntry.fType = type_from_attributes(state->fData.dwFileAttributes,
                                      (state->fData.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                                          ? state->fData.dwReserved0
                                          : 0);
  // The find data carries no file id, so the inode is reported as 0.
  pEntry.fInode = 0;
  pEntry.fNextOffset = ++state->fCount;
  // Fetches the following entry now. After the last entry, or on an error, fHaveData becomes false
  // and the next call reports the end.
  state->fHaveData = FindNextFileW(state->fFind, &state->fData) != 0;
  return true;
}

void TDirStream::Close() {
  // Deleting a null pointer does nothing, so calling Close again is harmless.
  delete static_cast<TFindState*>(fDir);
  fDir = nullptr;
}

}  // namespace qor::platform
