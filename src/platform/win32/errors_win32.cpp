#include <cerrno>

#include "platform/errors.hpp"

namespace qor::platform {

// The C runtime's errno values (of the few calls still made through it) as system error codes.
ErrorCode error_from_errno(int err, bool folder_missing) {
  switch (err) {
    case 0: return kErrorSuccess;
    case ENOENT: return folder_missing ? kErrorPathNotFound : kErrorFileNotFound;
    case ENOTDIR: return kErrorDirectory;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    case EBUSY: return kErrorBusy;
    case EINVAL: return kErrorInvalidParameter;
    case EIO: return kErrorIoDevice;
    case ENOSPC: return kErrorDiskFull;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EROFS: return kErrorWriteProtect;
    case EEXIST: return kErrorAlreadyExists;
    case ENODEV:
    case ENXIO: return kErrorNotReady;
    case EPIPE: return kErrorBrokenPipe;
    default: return kErrorIoDevice;
  }
}

}  // namespace qor::platform
