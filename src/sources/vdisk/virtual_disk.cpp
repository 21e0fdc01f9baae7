#include "sources/vdisk/virtual_disk.hpp"

#include <cctype>

#include "sources/vdisk/ext_file_system.hpp"
#include "sources/vdisk/fat_file_system.hpp"
#include "blockio/file_block_device.hpp"
#include "sources/vdisk/iso_file_system.hpp"
#include "sources/vdisk/ntfs_file_system.hpp"
#include "sources/vdisk/partition_table.hpp"
#include "sources/vdisk/udf_file_system.hpp"
#include "sources/vdisk/vhd_image.hpp"
#include "sources/vdisk/vhdi_image.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

constexpr const char* kOpenFailed = "Unable to open virtual disk.";

bool ends_with_ignoring_case(const std::string& pText, const std::string& pSuffix) {
  if (pText.size() < pSuffix.size()) return false;
  for (std::size_t i = 0; i < pSuffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(pText[pText.size() - pSuffix.size() + i])) !=
        pSuffix[i])
      return false;
  return true;
}

}  // namespace

TVirtualDisk::TImageKind TVirtualDisk::KindOf(const std::string& pPath) {
  if (ends_with_ignoring_case(pPath, ".iso")) return TImageKind::ikIso;
  if (ends_with_ignoring_case(pPath, ".vhd")) return TImageKind::ikVhd;
  if (ends_with_ignoring_case(pPath, ".vhdx")) return TImageKind::ikVhdx;
  return TImageKind::ikNone;
}

TVirtualDisk::TVirtualDisk(std::string pPath) : fPath(std::move(pPath)), fKind(KindOf(fPath)) {}

const std::vector<TVDiskVolume>& TVirtualDisk::Volumes() {
  // Not std::call_once: an exception must be able to leave the first opening.
  std::lock_guard<std::mutex> guard(fLock);
  if (!fOpened) {
    Open();
    fOpened = true;
  }
  return fVolumes;
}

void TVirtualDisk::Open() {
  fVolumes.clear();
  try {
    switch (fKind) {
      case TImageKind::ikIso: {
        // UDF, where the image has it, holds the whole tree: the ISO 9660 tree of a bridge
        // image may hold only a notice.
        auto image = std::make_shared<blockio::TFileBlockDevice>(fPath);
        TVDiskVolume volume;
        if (TUdfFileSystem::HasUdf(*image)) {
          try {
            volume.fName = "Udf";
            volume.fFileSystem = std::make_shared<TUdfFileSystem>(fPath, image);
          } catch (const EOSError& e) {
            // The ISO 9660 tree, where there is one, is listed; that it may be partial is said.
            volume.fWarning = EOSError(e.error_code(), fPath,
                                       "The UDF file system cannot be read, the ISO 9660 tree "
                                       "is listed.")
                                  .message();
          }
        }
        if (!volume.fFileSystem) {
          volume.fName = "Iso9660";
          volume.fFileSystem = std::make_shared<TIsoFileSystem>(image);
        }
        volume.fRoot = volume.fFileSystem->Root();
        fVolumes.push_back(std::move(volume));
        break;
      }
      case TImageKind::ikVhd:
        OpenDisk(std::make_shared<TVhdImage>(std::make_shared<blockio::TFileBlockDevice>(fPath)));
        break;
      case TImageKind::ikVhdx:
        OpenDisk(std::make_shared<TVhdiImage>(fPath));
        break;
      default:
        throw EOSError(platform::kErrorInvalidData, fPath);
    }
  } catch (const EOSError& e) {
    throw EOSError(e.error_code(), fPath, kOpenFailed);
  }
}

void TVirtualDisk::OpenDisk(const std::shared_ptr<blockio::IBlockDevice>& pDisk) {
  auto partitions = TPartitionTable::Read(*pDisk);
  if (partitions.empty()) partitions.push_back({"Disk", 0, pDisk->Size()});
  for (const auto& partition : partitions) {
    TVDiskVolume volume;
    volume.fName = partition.fName;
    volume.fRoot.fFolder = true;
    volume.fRoot.fAttributes = 0x10;
    auto device = std::make_shared<blockio::TBlockDeviceRange>(pDisk, partition.fOffset, partition.fSize);
    const std::string volume_path = fPath + "/" + volume.fName + "/";
    if (partition.fMissingSectors > 0) {
      // The part on the disk is read; what lies beyond its end is reported.
      const auto missing = std::to_string(partition.fMissingSectors);
      volume.fWarning =
          EOSError(platform::kErrorInvalidData, volume_path,
                   "The partition reaches " + missing + " sectors beyond the end of the disk.")
              .message();
      if (partition.fSize == 0) {
        volume.fError = platform::kErrorInvalidData;
        volume.fErrorMessage = volume.fWarning;
        volume.fWarning.clear();
        fVolumes.push_back(std::move(volume));
        continue;
      }
    }
    try {
      volume.fFileSystem = OpenFileSystem(device);
      volume.fRoot = volume.fFileSystem->Root();
    } catch (const EOSError& e) {
      // The volume is still listed; why it cannot be read is reported when it is entered.
      volume.fFileSystem.reset();
      volume.fError = e.error_code();
      // The reader's message (which may name what it lacks), with the volume's path.
      volume.fErrorMessage = std::string(e.what()) + ": " + sysutils::VisibleText(volume_path);
    }
    fVolumes.push_back(std::move(volume));
  }
}

std::shared_ptr<IVDiskFileSystem> TVirtualDisk::OpenFileSystem(
    const std::shared_ptr<blockio::IBlockDevice>& pVolume) {
  // Each reader checks its signature first and raises 1005 when it is not its kind.
  try {
    return std::make_shared<TNtfsFileSystem>(pVolume);
  } catch (const EOSError& e) {
    if (e.error_code() != platform::kErrorUnrecognizedVolume) throw;
  }
  try {
    return std::make_shared<TExtFileSystem>(pVolume);
  } catch (const EOSError& e) {
    if (e.error_code() != platform::kErrorUnrecognizedVolume) throw;
  }
  return std::make_shared<TFatFileSystem>(pVolume);
}

}  // namespace qor::enumerators
