/*
 * Implements TVolumeInformationBase's getters: each returns its cached field and, for the volume
 * fields, first calls the virtual LoadVolumeInformation when that field is still empty. The base
 * load only fills defaults, so a plain base object answers from constructor presets or with empty,
 * zero, false and dtUnknown. A subclass overrides the load to ask the system. Sizes and cluster
 * size never trigger the load.
 */
#include "sources/folders/volume_information_base.hpp"

namespace qor::enumerators {

TVolumeInformationBase::TVolumeInformationBase(std::int64_t pTotalSize, std::int64_t pFreeSpace,
                                               const std::string& pFileSystem,
                                               const std::string& pVolumeName,
                                               std::int64_t pClusterSize) {
  // A zero, an empty string or 4096 cannot be told apart from "not given", so such presets stay
  // unset and read back through the defaults, which give the same values.
  if (pTotalSize != 0) fSizes->fTotalSize.Store(pTotalSize);
  if (pFreeSpace != 0) fSizes->fFreeSpace.Store(pFreeSpace);
  if (!pFileSystem.empty()) fFileSystem.Store(pFileSystem);
  if (!pVolumeName.empty()) fVolumeName.Store(pVolumeName);
  if (pClusterSize != kDefaultClusterSize) fClusterSize.Store(pClusterSize);
}

std::string TVolumeInformationBase::VolumeName() {
  // A single load fills every empty field, so it answers the other getters too.
  if (!fVolumeName.HasValue()) LoadVolumeInformation();
  return fVolumeName.Load().value_or("");
}

std::int64_t TVolumeInformationBase::ClusterSize() {
  auto value = fClusterSize.Load();
  // An unset field and kVolumeNullValue both report 4096.
  if (!value || *value == kVolumeNullValue) return kDefaultClusterSize;
  return *value;
}

std::uint32_t TVolumeInformationBase::VolumeSerialNumber() {
  if (!fVolumeSerialNumber.HasValue()) LoadVolumeInformation();
  return fVolumeSerialNumber.Load().value_or(0);
}

TDriveType TVolumeInformationBase::DriveType() {
  if (!fDriveType.HasValue()) LoadVolumeInformation();
  return fDriveType.Load().value_or(TDriveType::dtUnknown);
}

std::string TVolumeInformationBase::FileSystem() {
  if (!fFileSystem.HasValue()) LoadVolumeInformation();
  return fFileSystem.Load().value_or("");
}

bool TVolumeInformationBase::FoldersOccupySpace() {
  if (!fFoldersOccupySpace.HasValue()) LoadVolumeInformation();
  return fFoldersOccupySpace.Load().value_or(false);
}

std::uint32_t TVolumeInformationBase::FileSystemFlags() {
  if (!fFlags.HasValue()) LoadVolumeInformation();
  return fFlags.Load().value_or(0);
}

// Sizes never trigger a load: unset gives 0, unlike TVolumeInformation, which reports -1 or
// kVolumeNullValue.
std::int64_t TVolumeInformationBase::TotalSize() { return fSizes->fTotalSize.Load().value_or(0); }

std::int64_t TVolumeInformationBase::FreeSpace() { return fSizes->fFreeSpace.Load().value_or(0); }

// Only missing fields are filled, so presets survive and a subclass can call this first and then
// overwrite the fields.
void TVolumeInformationBase::LoadVolumeInformation() {
  if (!fVolumeName.HasValue()) fVolumeName.Store("");
  if (!fVolumeSerialNumber.HasValue()) fVolumeSerialNumber.Store(0);
  if (!fFileSystem.HasValue()) fFileSystem.Store("");
  if (!fFlags.HasValue()) fFlags.Store(0);
  if (!fDriveType.HasValue()) fDriveType.Store(TDriveType::dtUnknown);
  if (!fFoldersOccupySpace.HasValue()) fFoldersOccupySpace.Store(false);
}

}  // namespace qor::enumerators
