#pragma once
// Anonymous temporary files for content too large to hold in memory (ZIP entries of 100 MiB
// and more). The file is created with an unpredictable name, readable by the owner only,
// and its name is removed at once: it goes away when closed or when the process ends,
// also after an error.
#include <cstdint>
#include <span>
#include <string>

#include "platform/errors.hpp"

namespace qor::platform {

class TTempFile {
 public:
  // A new file in the temporary folder named "qor_", random characters and pExtension
  // ("." added unless it starts with one; dropped when it holds a delimiter).
  static Result<TTempFile> Create(const std::string& pExtension);

  TTempFile(TTempFile&& pOther) noexcept;
  TTempFile& operator=(TTempFile&& pOther) noexcept;
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  ~TTempFile();

  // Writes all bytes at the current position.
  Result<bool> Write(std::span<const std::uint8_t> pBytes);
  // Back to the start, for reading what was written.
  Result<bool> Rewind();
  // Fills the buffer as far as the file goes; 0 at the end.
  Result<std::size_t> Read(std::span<std::uint8_t> pBuffer);
  std::uint64_t Size() const { return fSize; }

  // The folder new temporary files go to.
  static std::string TempFolder();

 private:
  TTempFile() = default;
  int fFd = -1;
  std::uint64_t fSize = 0;
};

}  // namespace qor::platform
