#pragma once
// Facts about the volume that holds a path, each asked at most once and cached.
// IVolumeInformation is the interface; TVolumeInformationBase answers from presets and
// defaults and is the base of TVolumeInformation, which asks the system.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sources/folders/drive_type.hpp"

namespace qor::enumerators {

// "Not known" for an Int64 answer.
inline constexpr std::int64_t kVolumeNullValue = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t kDefaultClusterSize = 4096;

class IVolumeInformation {
 public:
  virtual ~IVolumeInformation() = default;
  virtual std::string VolumeName() = 0;
  virtual std::int64_t ClusterSize() = 0;
  virtual std::uint32_t VolumeSerialNumber() = 0;
  virtual TDriveType DriveType() = 0;
  virtual std::string FileSystem() = 0;
  virtual bool FoldersOccupySpace() = 0;
  virtual std::uint32_t FileSystemFlags() = 0;
  virtual std::int64_t TotalSize() = 0;
  virtual std::int64_t FreeSpace() = 0;
  virtual bool IsReady() = 0;
};

// An optional value published as a whole: readers on other threads see no value, the old
// value or the new one, never a torn one.
template <class T>
class TOptionalValue {
 public:
  std::optional<T> Load() const {
    if (!fHasValue.load(std::memory_order_acquire)) return std::nullopt;
    return fValue.load(std::memory_order_acquire);
  }
  bool HasValue() const { return fHasValue.load(std::memory_order_acquire); }
  void Store(T pValue) {
    fValue.store(pValue, std::memory_order_release);
    fHasValue.store(true, std::memory_order_release);
  }
  void Clear() { fHasValue.store(false, std::memory_order_release); }

 private:
  std::atomic<T> fValue{};
  std::atomic<bool> fHasValue{false};
};

template <>
class TOptionalValue<std::string> {
 public:
  std::optional<std::string> Load() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fValue;
  }
  bool HasValue() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fValue.has_value();
  }
  void Store(std::string pValue) {
    std::lock_guard<std::mutex> guard(fLock);
    fValue = std::move(pValue);
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(fLock);
    fValue.reset();
  }

 private:
  mutable std::mutex fLock;
  std::optional<std::string> fValue;
};

// The sizes are also written by a background query that may outlive its object.
struct TVolumeSizes {
  TOptionalValue<std::int64_t> fTotalSize;
  TOptionalValue<std::int64_t> fFreeSpace;
};

class TVolumeInformationBase : public IVolumeInformation {
 public:
  // Keeps each preset that is non-zero or non-empty; the cluster size only when not 4096.
  TVolumeInformationBase(std::int64_t pTotalSize = 0, std::int64_t pFreeSpace = 0,
                         const std::string& pFileSystem = "", const std::string& pVolumeName = "",
                         std::int64_t pClusterSize = kDefaultClusterSize);

  std::string VolumeName() override;
  std::int64_t ClusterSize() override;
  std::uint32_t VolumeSerialNumber() override;
  TDriveType DriveType() override;
  std::string FileSystem() override;
  bool FoldersOccupySpace() override;
  std::uint32_t FileSystemFlags() override;
  std::int64_t TotalSize() override;
  std::int64_t FreeSpace() override;
  bool IsReady() override { return true; }

 protected:
  // Gives every volume field that has no value its default.
  virtual void LoadVolumeInformation();

  TOptionalValue<std::string> fVolumeName;
  TOptionalValue<std::int64_t> fClusterSize;
  TOptionalValue<std::uint32_t> fVolumeSerialNumber;
  TOptionalValue<TDriveType> fDriveType;
  TOptionalValue<std::string> fFileSystem;
  TOptionalValue<bool> fFoldersOccupySpace;
  TOptionalValue<std::uint32_t> fFlags;
  std::shared_ptr<TVolumeSizes> fSizes = std::make_shared<TVolumeSizes>();
};

}  // namespace qor::enumerators
