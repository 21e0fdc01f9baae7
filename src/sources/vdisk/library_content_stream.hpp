#pragma once
// The content of a file entry of a volume read through an image library (libfsext,
// libfsntfs): reads at an offset under the volume's lock, since the library's handles keep
// positions and are not safe for concurrent use.
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

#include "enumerators/read_stream.hpp"

namespace qor::enumerators {

class TLibraryContentStream : public IReadStream {
 public:
  // Reads up to size bytes at an offset; the count read, or <= 0 on an error.
  using TReadAt = std::function<std::int64_t(std::uint8_t*, std::size_t, std::uint64_t)>;

  // pOwner keeps the volume and the library's entry alive as long as the stream.
  TLibraryContentStream(std::shared_ptr<void> pOwner, std::mutex& pLock, TReadAt pReadAt,
                        std::uint64_t pSize)
      : fOwner(std::move(pOwner)), fLock(pLock), fReadAt(std::move(pReadAt)), fSize(pSize) {}

  platform::Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) override {
    std::size_t done = 0;
    std::lock_guard<std::mutex> guard(fLock);
    while (done < pBuffer.size() && fPosition < fSize) {
      auto want = static_cast<std::size_t>(
          std::min<std::uint64_t>(pBuffer.size() - done, fSize - fPosition));
      std::int64_t got = fReadAt(pBuffer.data() + done, want, fPosition);
      if (got <= 0) return platform::Result<std::size_t>::failure(platform::kErrorFileCorrupt);
      done += static_cast<std::size_t>(got);
      fPosition += static_cast<std::uint64_t>(got);
    }
    return done;
  }
  std::uint64_t Size() const override { return fSize; }

 private:
  std::shared_ptr<void> fOwner;
  std::mutex& fLock;
  TReadAt fReadAt;
  std::uint64_t fSize;
  std::uint64_t fPosition = 0;
};

}  // namespace qor::enumerators
