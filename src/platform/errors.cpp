/*
 * Converts between the program's Windows-style error codes and text: error_text turns a code into
 * its fixed English system message, or a hex form when the switch has no case for it, and
 * error_from_errno turns a C library errno into one of the constants of errors.hpp. Together they
 * form a path in which a failed call's errno becomes a code, which can travel in a Result, and is
 * later shown as a message. Both are stateless lookups.
 */
#include "platform/errors.hpp"

#include <cerrno>
#include <cstdio>

namespace qor::platform {

// Looks the code up in one switch whose labels cover only the codes listed here, including the
// WinINet transport codes and one COM HRESULT; any other value breaks out to the hex form below.
std::string error_text(ErrorCode code) {
  switch (code) {
    case 0:
      return "The operation completed successfully.";
    case 1:
      return "Incorrect function.";
    case 2:
      return "The system cannot find the file specified.";
    case 3:
      return "The system cannot find the path specified.";
    case 4:
      return "The system cannot open the file.";
    case 5:
      return "Access is denied.";
    case 6:
      return "The handle is invalid.";
    case 8:
      return "Not enough memory resources are available to process this command.";
    case 13:
      return "The data is invalid.";
    case 18:
      return "There are no more files.";
    case 19:
      return "The media is write protected.";
    case 21:
      return "The device is not ready.";
    case 32:
      return "The process cannot access the file because it is being used by another process.";
    case 50:
      return "The request is not supported.";
    case 53:
      return "The network path was not found.";
    case 59:
      return "An unexpected network error occurred.";
    case 67:
      return "The network name cannot be found.";
    case 87:
      return "The parameter is incorrect.";
    case 109:
      return "The pipe has been ended.";
    case 110:
      return "The system cannot open the device or file specified.";
    case 112:
      return "There is not enough space on the disk.";
    case 122:
      return "The data area passed to a system call is too small.";
    case 123:
      return "The filename, directory name, or volume label syntax is incorrect.";
    case 160:
      return "One or more arguments are not correct.";
    case 170:
      return "The requested resource is in use.";
    case 183:
      return "Cannot create a file when that file already exists.";
    case 206:
      return "The filename or extension is too long.";
    case 267:
      return "The directory name is invalid.";
    case 618:
      return "The specified compression format is unsupported.";
    case 1005:
      return "The volume does not contain a recognized file system.";
    case 1117:
      return "The request could not be performed because of an I/O device error.";
    case 1167:
      return "The device is not connected.";
    case 1314:
      return "A required privilege is not held by the client.";
    case 1326:
      return "The user name or password is incorrect.";
    case 1392:
      return "The file or directory is corrupted and unreadable.";
    case 1901:
      return "The specified time is invalid.";
    case 1921:
      return "The name of the file cannot be resolved by the system.";
    case 4306:
      return "The library, drive, or media pool is empty.";
    // WinINet: the HTTP transport of WebDAV roots.
    case 12002:
      return "The operation timed out";
    case 12007:
      return "The server name or address could not be resolved";
    case 12029:
      return "A connection with the server could not be established";
    case 12030:
      return "The connection with the server was terminated abnormally";
    case 12037:
      return "The date in the certificate is invalid or has expired";
    case 12038:
      return "The host name in the certificate is invalid or does not match";
    case 12045:
      return "The certificate authority is invalid or incorrect";
    case 12156:
      return "The redirection failed because either the scheme changed or all attempts made to "
             "redirect failed";
    case 12157:
      return "An error occurred in the secure channel support";
    case 0x80040154:  // a COM class the system does not have (the portable-device service)
      return "Class not registered";
    default:
      break;
  }
  // The buffer holds the longest result: "Error Code 0x" is 13 characters, %08X of a 32-bit value
  // gives exactly 8 hex digits and one byte ends the string, 22 of 32 bytes. Example: code 7 gives
  // "Error Code 0x00000007".
  char buf[32];
  std::snprintf(buf, sizeof buf, "Error Code 0x%08X", static_cast<unsigned>(code));
  return buf;
}

// The C library's errno values (of the calls made through it) as system error codes; the
// same on both systems.
ErrorCode error_from_errno(int err, bool folder_missing) {
  // Only 0 gives success; each listed errno maps to one constant, several errno values may share a
  // code, and any unlisted errno becomes kErrorIoDevice (1117), so a nonzero err never yields 0.
  switch (err) {
    case 0:
      return kErrorSuccess;
    case ENOENT:
      // ENOENT alone cannot tell whether the item or a folder above it is missing, so the caller
      // decides: error_from_errno(ENOENT, true) gives 3, error_from_errno(ENOENT) gives 2.
      return folder_missing ? kErrorPathNotFound : kErrorFileNotFound;
    case ENOTDIR:
      return kErrorDirectory;
    case EACCES:
    // A failed permission check and an operation not permitted both read as 5, access denied.
    case EPERM:
      return kErrorAccessDenied;
    case ELOOP:
      return kErrorCantResolveFilename;
    case ENAMETOOLONG:
      return kErrorFilenameExcedRange;
    case EBUSY:
      return kErrorBusy;
    case EINVAL:
      return kErrorInvalidParameter;
    case EIO:
      return kErrorIoDevice;
    case ENOSPC:
      return kErrorDiskFull;
    case EMFILE:
    // The per-process and the system-wide descriptor limits both map to code 4.
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case EROFS:
      return kErrorWriteProtect;
    case EEXIST:
      return kErrorAlreadyExists;
    case ENODEV:
    case ENXIO:
      return kErrorNotReady;
    case EPIPE:
      return kErrorBrokenPipe;
    default:
      return kErrorIoDevice;
  }
}

}  // namespace qor::platform
