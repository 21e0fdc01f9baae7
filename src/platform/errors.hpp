#pragma once
// Windows-style error codes at the OS boundary. Every platform call reports failures
// with these numbers so that messages and exit codes are the same on every system.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace qor::platform {

using ErrorCode = std::uint32_t;

inline constexpr ErrorCode kErrorSuccess = 0;
// "Incorrect function.": the item has no readable content (FIFO, socket, device, folder, a
// file that streams).
inline constexpr ErrorCode kErrorInvalidFunction = 1;
inline constexpr ErrorCode kErrorFileNotFound = 2;
inline constexpr ErrorCode kErrorPathNotFound = 3;
inline constexpr ErrorCode kErrorTooManyOpenFiles = 4;
inline constexpr ErrorCode kErrorAccessDenied = 5;
inline constexpr ErrorCode kErrorNotEnoughMemory = 8;
inline constexpr ErrorCode kErrorInvalidData = 13;
inline constexpr ErrorCode kErrorWriteProtect = 19;
inline constexpr ErrorCode kErrorNotReady = 21;
inline constexpr ErrorCode kErrorNotSupported = 50;
inline constexpr ErrorCode kErrorUnexpectedNetwork = 59;
inline constexpr ErrorCode kErrorInvalidParameter = 87;
inline constexpr ErrorCode kErrorBrokenPipe = 109;
inline constexpr ErrorCode kErrorOpenFailed = 110;
inline constexpr ErrorCode kErrorDiskFull = 112;
inline constexpr ErrorCode kErrorBadArguments = 160;
inline constexpr ErrorCode kErrorBusy = 170;
inline constexpr ErrorCode kErrorAlreadyExists = 183;
inline constexpr ErrorCode kErrorFilenameExcedRange = 206;
inline constexpr ErrorCode kErrorDirectory = 267;
inline constexpr ErrorCode kErrorUnsupportedCompression = 618;
inline constexpr ErrorCode kErrorUnrecognizedVolume = 1005;
inline constexpr ErrorCode kErrorIoDevice = 1117;
inline constexpr ErrorCode kErrorFileCorrupt = 1392;
inline constexpr ErrorCode kErrorDeviceNotConnected = 1167;
inline constexpr ErrorCode kErrorInvalidTime = 1901;
inline constexpr ErrorCode kErrorCantResolveFilename = 1921;
inline constexpr ErrorCode kErrorEmpty = 4306;

// Maps errno to a Windows code. `folder_missing` turns ENOENT into 3 (a folder of the
// path is missing) instead of 2.
ErrorCode error_from_errno(int err, bool folder_missing = false);

// The Windows English system message for a code, "Error Code 0x%08X" when unknown.
std::string error_text(ErrorCode code);

// A value or a Windows error code.
template <class T>
class Result {
 public:
  Result(T value) : fData(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  static Result failure(ErrorCode code) { return Result(code, 0); }

  bool ok() const { return fData.index() == 0; }
  explicit operator bool() const { return ok(); }
  ErrorCode error() const { return ok() ? kErrorSuccess : std::get<1>(fData); }
  T& value() & { return std::get<0>(fData); }
  const T& value() const& { return std::get<0>(fData); }
  T&& value() && { return std::get<0>(std::move(fData)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  Result(ErrorCode code, int) : fData(std::in_place_index<1>, code) {}
  std::variant<T, ErrorCode> fData;
};

}  // namespace qor::platform
