#pragma once
// A libbfio handle that reads from one of our block devices: libfsext and libfsntfs take the
// bytes of their volume through it. Reads only: opening for writing fails.
#include <libbfio.h>

#include <cstdint>
#include <memory>

#include "blockio/block_device.hpp"

namespace qor::blockio {

class TBfioHandle {
 public:
  // Raises EOSError (not enough memory) when libbfio cannot make the handle.
  explicit TBfioHandle(std::shared_ptr<IBlockDevice> pDevice);
  ~TBfioHandle();
  TBfioHandle(const TBfioHandle&) = delete;
  TBfioHandle& operator=(const TBfioHandle&) = delete;

  libbfio_handle_t* Get() const { return fHandle; }

  // The position of libbfio's reads on the device.
  struct TCursor {
    std::shared_ptr<IBlockDevice> fDevice;
    std::uint64_t fPosition = 0;
  };

 private:
  TCursor fCursor;
  libbfio_handle_t* fHandle = nullptr;
};

}  // namespace qor::blockio
