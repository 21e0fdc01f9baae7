/*
 * Makes libvhdi's file handle a read-only block device. The constructor first checks the file with
 * a plain open. It then initializes and opens the library handle, refuses differencing images and
 * records the media size. ReadAt reads under fLock, looping until the buffer is full.
 */
#include "sources/vdisk/vhdi_image.hpp"

#include <libvhdi.h>

#include "platform/file_io.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {

// Owns the library handle; fOpen is set only after a successful open, so the destructor closes
// only what was opened, and it closes before it frees.
struct TVhdiImage::THandle {
  libvhdi_file_t* fFile = nullptr;
  bool fOpen = false;
  ~THandle() {
    if (fOpen) libvhdi_file_close(fFile, nullptr);
    if (fFile) libvhdi_file_free(&fFile, nullptr);
  }
};

namespace {

// The library's error objects carry text we do not show; the code says what failed.
bool succeeded(int pResult, libvhdi_error_t*& pError) {
  if (pError) libvhdi_error_free(&pError);
  return pResult == 1;
}

}  // namespace

TVhdiImage::TVhdiImage(const std::string& pPath) : fHandle(std::make_unique<THandle>()) {
  {
    // A clear code for a missing or unreadable file before the library tries it.
    auto file = platform::TReadOnlyFile::Open(pPath, true);
    if (!file) throw EOSError(file.error(), pPath);
  }
  libvhdi_error_t* error = nullptr;
  if (!succeeded(libvhdi_file_initialize(&fHandle->fFile, &error), error))
    throw EOSError(platform::kErrorNotEnoughMemory, pPath);
  if (!succeeded(libvhdi_file_open(fHandle->fFile, pPath.c_str(), LIBVHDI_OPEN_READ, &error),
                 error))
    throw EOSError(platform::kErrorInvalidData, pPath);
  fHandle->fOpen = true;
  std::uint32_t type = 0;
  size64_t size = 0;
  // Evaluated left to right: a failed type query or a differencing image raises before the size is
  // asked for.
  if (!succeeded(libvhdi_file_get_disk_type(fHandle->fFile, &type, &error), error) ||
      type == LIBVHDI_DISK_TYPE_DIFFERENTIAL ||
      !succeeded(libvhdi_file_get_media_size(fHandle->fFile, &size, &error), error))
    throw EOSError(platform::kErrorInvalidData, pPath);
  fSize = size;
}

TVhdiImage::~TVhdiImage() = default;

bool TVhdiImage::ReadAt(std::uint64_t pOffset, std::span<std::uint8_t> pBuffer) {
  // A read that reaches past the disk fails as a whole, as in the other block devices.
  if (pOffset > fSize || pBuffer.size() > fSize - pOffset) return false;
  std::lock_guard<std::mutex> guard(fLock);
  std::size_t done = 0;
  while (done < pBuffer.size()) {
    libvhdi_error_t* error = nullptr;
    ssize_t got = libvhdi_file_read_buffer_at_offset(fHandle->fFile, pBuffer.data() + done,
                                                     pBuffer.size() - done,
                                                     static_cast<off64_t>(pOffset + done), &error);
    if (error) libvhdi_error_free(&error);
    // A read that returns 0 or an error fails the whole call, so the loop cannot spin without
    // progress.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace qor::enumerators
