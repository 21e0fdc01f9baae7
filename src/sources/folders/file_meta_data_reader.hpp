#pragma once
// Answers one column for the full path of a file or folder: sizes, link counts, streams,
// file reference numbers, hashes, owner and permissions, link targets, volume facts and type
// names. Each call opens what it needs afresh and keeps nothing.
#include <functional>
#include <string>
#include <vector>

#include "enumerators/enumerator_interfaces.hpp"
#include "metadata/hash_utils.hpp"

namespace qor::metadata {

using enumerators::TMetaDataValue;

// {9B174B35-40FF-11D2-A27E-00C04FC30871}: volume sizes.
inline constexpr TGuid kVolumeFmtId{
    0x9B174B35, 0x40FF, 0x11D2, {0xA2, 0x7E, 0x00, 0xC0, 0x4F, 0xC3, 0x08, 0x71}};
// {EE078ABB-E874-41A0-8C36-0A0B1F756184}: the program's volume and drive columns.
inline constexpr TGuid kVolumeDetailsFmtId{
    0xEE078ABB, 0xE874, 0x41A0, {0x8C, 0x36, 0x0A, 0x0B, 0x1F, 0x75, 0x61, 0x84}};
inline constexpr TShellColumnId FreeSpaceColumn{kVolumeFmtId, 2};
inline constexpr TShellColumnId CapacityColumn{kVolumeFmtId, 3};
inline constexpr TShellColumnId ClusterSizeColumn{kVolumeDetailsFmtId, 1};
inline constexpr TShellColumnId FileSystemColumn{kVolumeDetailsFmtId, 4};
inline constexpr TShellColumnId VolumeNameColumn{kVolumeDetailsFmtId, 53};
inline constexpr TShellColumnId VolumeRootColumn{kVolumeDetailsFmtId, 100};

// Document, image and audio properties come from property readers that plug in here; until
// one does, such columns have no value.
using TShellPropertyReader =
    std::function<TMetaDataValue(const std::string& pPath, const TShellColumnId& pKey)>;

class TFileMetaDataReader {
 public:
  // The value of pColumn for pPath; Null when there is none. OS errors of most lookups become
  // Null or ""; those of the permission lookups propagate as EOSError.
  static TMetaDataValue GetFileMetaData(const std::string& pPath, const TShellColumnId& pColumn);
  // The first key whose value gives a non-empty text decides; "" when none does.
  static std::string GetShellPropertyText(const std::string& pPath,
                                          const std::vector<TShellColumnId>& pKeys);
  // The raw property value; Null when there is none.
  static TMetaDataValue GetShellPropertyValue(const std::string& pPath, const TShellColumnId& pKey);
  static void SetShellPropertyReader(TShellPropertyReader pReader);

  // The extension of pPath (a trailing delimiter dropped) equals "." + pExtension, case
  // ignored.
  static bool HasExtension(const std::string& pPath, const std::string& pExtension);
  // The path, with or without one trailing delimiter, is the root of its drive ("/" here).
  static bool IsDriveRoot(const std::string& pPath);
  // The MD5 or SHA256 text of pName in the folder open as pFolderFd (kCurrentFolderFd:
  // pName is a path); pPath names the file in messages. "" for anything but a regular file;
  // a file that cannot be read is reported and gives "".
  static TMetaDataValue FileHash(int pFolderFd, const std::string& pName, const std::string& pPath,
                                 THashType pType);
  // Offline files are not recalled for hashes; no POSIX file is offline.
  static bool IsOfflineFileToSkip(const std::string& pPath);
  // The file reference number (the inode); Null when it cannot be read after one retry with
  // the backup privilege.
  static TMetaDataValue FileReferenceNumber(const std::string& pPath);
  // 100 - allocated / size * 100, rounded half to even; 0 below 1, for folders and empty files.
  static TMetaDataValue CompressionRate(const std::string& pPath);
};

}  // namespace qor::metadata
