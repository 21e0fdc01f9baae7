/*
 * Lets libbfio read one of our block devices through callbacks. The constructor hands libbfio the
 * address of its own fCursor as the io handle, and each callback turns that pointer back into the
 * cursor to read from fDevice or move fPosition. Reads stop at the device's end. Writes, clones
 * and opening for writing fail. The cursor is a member, so the handle must not outlive its
 * TBfioHandle, and the class can't be copied.
 */
#include "blockio/bfio_handle.hpp"

#include <algorithm>
#include <cstdio>
#include <span>

#include "sysutils/exceptions.hpp"

namespace qor::blockio {
namespace {

// The pointer libbfio passes back is the &fCursor given to libbfio_handle_initialize.
TBfioHandle::TCursor& cursor(intptr_t* pHandle) {
  return *reinterpret_cast<TBfioHandle::TCursor*>(pHandle);
}

int io_free(intptr_t**, libbfio_error_t**) { return 1; }  // TBfioHandle owns the cursor
int io_clone(intptr_t**, intptr_t*, libbfio_error_t**) { return -1; }
int io_open(intptr_t*, int pFlags, libbfio_error_t**) {
  return (pFlags & LIBBFIO_ACCESS_FLAG_WRITE) ? -1 : 1;  // never for writing
}
int io_close(intptr_t*, libbfio_error_t**) { return 0; }
ssize_t io_read(intptr_t* pHandle, uint8_t* pBuffer, size_t pSize, libbfio_error_t**) {
  auto& c = cursor(pHandle);
  std::uint64_t size = c.fDevice->Size();
  // A seek may leave the position past the end, and a read from there reports 0 bytes (end of
  // data) rather than an error.
  if (c.fPosition >= size) return 0;
  // Clips the request to what is left: size 1000, position 900, request 512 gives a count of 100.
  auto count = static_cast<std::size_t>(std::min<std::uint64_t>(pSize, size - c.fPosition));
  if (!c.fDevice->ReadAt(c.fPosition, std::span<std::uint8_t>(pBuffer, count))) return -1;
  c.fPosition += count;
  return static_cast<ssize_t>(count);
}
ssize_t io_write(intptr_t*, const uint8_t*, size_t, libbfio_error_t**) { return -1; }
off64_t io_seek(intptr_t* pHandle, off64_t pOffset, int pWhence, libbfio_error_t**) {
  auto& c = cursor(pHandle);
  // An unknown whence gives base -1, which the next check rejects.
  std::int64_t base = pWhence == SEEK_SET   ? 0
                      : pWhence == SEEK_CUR ? static_cast<std::int64_t>(c.fPosition)
                      : pWhence == SEEK_END ? static_cast<std::int64_t>(c.fDevice->Size())
                                            : -1;
  // SEEK_CUR at position 10 with offset -20 would give -10 and fails; seeking past the end is
  // allowed.
  if (base < 0 || base + pOffset < 0) return -1;
  c.fPosition = static_cast<std::uint64_t>(base + pOffset);
  return static_cast<off64_t>(c.fPosition);
}
int io_exists(intptr_t*, libbfio_error_t**) { return 1; }
int io_is_open(intptr_t*, libbfio_error_t**) { return 1; }
int io_get_size(intptr_t* pHandle, size64_t* pSize, libbfio_error_t**) {
  *pSize = cursor(pHandle).fDevice->Size();
  return 1;
}

}  // namespace

TBfioHandle::TBfioHandle(std::shared_ptr<IBlockDevice> pDevice) {
  fCursor.fDevice = std::move(pDevice);
  libbfio_error_t* error = nullptr;
  int made = libbfio_handle_initialize(&fHandle, reinterpret_cast<intptr_t*>(&fCursor), io_free,
                                       io_clone, io_open, io_close, io_read, io_write, io_seek,
                                       io_exists, io_is_open, io_get_size,
                                       LIBBFIO_FLAG_IO_HANDLE_NON_MANAGED, &error);
  if (error) libbfio_error_free(&error);
  // libbfio's error record is freed first, so only the result decides whether the constructor
  // throws.
  if (made != 1) throw EOSError(platform::kErrorNotEnoughMemory);
}

TBfioHandle::~TBfioHandle() {
  if (fHandle) libbfio_handle_free(&fHandle, nullptr);
}

}  // namespace qor::blockio
