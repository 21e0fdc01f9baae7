#pragma once
// An image file read as a block device (ISO images): reads at offsets, safe from several
// threads at once.
#include <memory>
#include <string>

#include "platform/file_io.hpp"
#include "blockio/block_device.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::blockio {

class TFileBlockDevice : public IBlockDevice {
 public:
  // Raises EOSError with the system's code when the file cannot be opened.
  explicit TFileBlockDevice(const std::string& pPath)
      : fFile(std::make_unique<platform::TReadOnlyFile>(open(pPath))) {}

  bool ReadAt(std::uint64_t pOffset, std::span<std::uint8_t> pBuffer) override {
    if (pOffset > Size() || pBuffer.size() > Size() - pOffset) return false;
    auto got = fFile->ReadAt(pOffset, pBuffer);
    return got && *got == pBuffer.size();
  }
  std::uint64_t Size() const override { return fFile->Size(); }

 private:
  static platform::TReadOnlyFile open(const std::string& pPath) {
    auto file = platform::TReadOnlyFile::Open(pPath, true);
    if (!file) throw EOSError(file.error(), pPath);
    return std::move(file.value());
  }

  std::unique_ptr<platform::TReadOnlyFile> fFile;
};

}  // namespace qor::blockio
