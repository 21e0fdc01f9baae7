#pragma once
// A sequential read stream over item content (a ZIP entry, extracted into memory or a
// temporary file); column readers such as the hashes consume it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/errors.hpp"

namespace qor::enumerators {

class IReadStream {
 public:
  virtual ~IReadStream() = default;
  // Fills the buffer as far as the content goes; 0 at the end.
  virtual platform::Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) = 0;
  // Total number of bytes of the content.
  virtual std::uint64_t Size() const = 0;
};

}  // namespace qor::enumerators
