#pragma once
// The facades hand out folder and file "descriptors" as ints: on Windows a kernel handle,
// which is defined to fit in 32 bits. The folder handles also remember their absolute path,
// for the calls that take a path relative to a folder.
#include <windows.h>

#include <cstdint>
#include <string>

namespace qor::platform::win32 {

inline HANDLE handle_of(int pFd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(pFd)); }
inline int fd_of(HANDLE pHandle) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(pHandle));
}

void remember_folder(int pFd, std::wstring pPath);
void forget_folder(int pFd);
std::wstring folder_path(int pFd);

// The directory-query state of a folder handle: entries handed out, and where a seek asked
// the next read to start.
struct TQueryPosition {
  std::int64_t fEntriesRead = 0;
  std::int64_t fSkip = -1;  // >= 0: restart the query and skip this many entries
};
TQueryPosition& query_position(int pFd);

// pName below the folder pDirFd (kCurrentFolderFd: the current folder), in the long form.
std::wstring path_at(int pDirFd, const std::string& pName);

}  // namespace qor::platform::win32
