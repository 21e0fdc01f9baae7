/*
 * Computes column values for one path given as text, outside any folder walk. GetFileMetaData
 * sends view-type columns to view_type_value, volume columns to volume_value and reparse-tag
 * columns to GetReparseTag; every other column goes to GetShellPropertyValue. Size, dates and
 * attributes come from a one-item NT API enumerator. Hard links, streams and the reference number
 * come from stat and xattr calls resolved against kCurrentFolderFd, and hashes come from FileHash.
 * GetShellPropertyValue maps item and volume property keys back onto these computations and hands
 * the remaining keys to a replaceable reader, guarded by a mutex, or else to TPropertyReaders.
 */
#include "sources/folders/file_meta_data_reader.hpp"

#include <cmath>
#include <mutex>

#include "columns/meta_data_helper.hpp"
#include "diagnostics/common_message_manager.hpp"
#include "diagnostics/exception_handler.hpp"
#include "enumerators/base_hierarchical_enumerator.hpp"
#include "metadata/base_meta_data_supplier.hpp"
#include "metadata/file_owner.hpp"
#include "metadata/file_permissions.hpp"
#include "metadata/hash_utils.hpp"
#include "metadata/link_target.hpp"
#include "metadata/user.hpp"
#include "platform/current_folder.hpp"
#include "platform/files.hpp"
#include "platform/volumes.hpp"
#include "properties/extension_lists.hpp"
#include "properties/item_property_keys.hpp"
#include "properties/property_readers.hpp"
#include "properties/version.hpp"
#include "sources/folders/base_file_system_enumerator.hpp"
#include "sources/folders/nt_api_enumerator.hpp"
#include "sources/folders/volume_information_cache.hpp"
#include "sysutils/exceptions.hpp"
#include "sysutils/privileges.hpp"

namespace qor::metadata {

using enumerators::kNullValue;
using enumerators::TBaseHierarchicalEnumerator;
using platform::kCurrentFolderFd;
using TValue = TMetaDataValue;

namespace {

// NTFS numbers its volume root folder so; only systems with drive letters have such roots.
constexpr std::int64_t kDriveRootReferenceNumber = 0x0005000000000005;
// The special-columns family of the enumerators numbers the reparse tag 205.
constexpr TShellColumnId kEnumeratorReparseTagColumn{guids::kSpecialColumns, 205};

// Function-local statics are built on first use with thread-safe initialisation. This mutex guards
// only the reader that SetShellPropertyReader installs.
std::mutex& reader_mutex() {
  static std::mutex m;
  return m;
}
// Empty until SetShellPropertyReader installs one; GetShellPropertyValue tests it before calling
// it.
TShellPropertyReader& property_reader() {
  static TShellPropertyReader reader;
  return reader;
}

bool is_delimiter(char c) { return c == '/' || c == '\\'; }

std::string without_trailing_delimiter(const std::string& pPath) {
  // The size check keeps "/" whole. Only one trailing delimiter goes: "a/b/" becomes "a/b".
  if (pPath.size() > 1 && is_delimiter(pPath.back())) return pPath.substr(0, pPath.size() - 1);
  return pPath;
}

// Uses the last delimiter of either kind. "a/b/c" gives "c", and "a/b/" gives "" because the
// delimiter is the last character.
std::string file_name_part(const std::string& pPath) {
  std::size_t pos = pPath.find_last_of("/\\");
  return pos == std::string::npos ? pPath : pPath.substr(pos + 1);
}

std::string folder_part(const std::string& pPath) {
  std::size_t pos = pPath.find_last_of("/\\");
  // Keeps the delimiter: "a/b/c" gives "a/b/". A path with no delimiter gives "".
  return pos == std::string::npos ? std::string() : pPath.substr(0, pos + 1);
}

std::string extension_of(const std::string& pPath) {
  // Only the name part is passed on, so a dot in a folder name cannot be read as the extension.
  return TBaseHierarchicalEnumerator::ExtractExtension(file_name_part(pPath));
}

std::string display_path(const std::string& pPath) {
  // Rooted paths are returned as they are. A relative path is prefixed with the current folder,
  // and it is returned unchanged if the current folder cannot be read.
  if (platform::is_rooted_path(pPath)) return pPath;
  auto cwd = platform::GetCurrentFolder();
  if (!cwd) return pPath;
  return TBaseHierarchicalEnumerator::IncludePathDelimiter(cwd.value()) + pPath;
}

// A plain value of the item as the folder enumerator reads it; kNullValue when it cannot be
// opened.
std::int64_t object_plain_value(const std::string& pPath, TViewType pKind) {
  // Both a null object and an EOSError become kNullValue. Other exception types propagate to the
  // caller.
  try {
    auto object = enumerators::TCustomNTApiEnumerator::CreateForObject(pPath);
    if (!object) return kNullValue;
    return object->GetPlainValue(FromViewType(pKind));
  } catch (const EOSError&) {
    return kNullValue;
  }
}

TValue object_value(const std::string& pPath, TViewType pKind) {
  std::int64_t v = object_plain_value(pPath, pKind);
  return v == kNullValue ? TValue::Null() : TValue::FromInt64(v);
}

TValue object_date(const std::string& pPath, TViewType pKind) {
  std::int64_t v = object_plain_value(pPath, pKind);
  // Dates travel as UTC file times; the listing shows them in local time.
  if (v == kNullValue || v <= 0) return TValue::Null();
  return TValue::FromDate(sysutils::TQorFileTime{static_cast<std::uint64_t>(v)});
}

platform::Result<platform::TFileStat> lstat_path(const std::string& pPath, std::uint32_t pFields) {
  // kCurrentFolderFd makes a relative path resolve against the current folder. Stripping the
  // delimiter makes "dir/" name the folder itself.
  return platform::StatAt(kCurrentFolderFd, without_trailing_delimiter(pPath), pFields, false);
}

TValue hard_links(const std::string& pPath) {
  auto st = lstat_path(pPath, platform::sfLinks | platform::sfType);
  if (!st) return TValue::Null();
  // A folder's link count counts its subfolders, not names of the folder.
  if (st->fType == platform::TEntryType::etDirectory) return TValue::FromInt32(1);
  // The stat link count is narrowed to a 32-bit column value.
  return TValue::FromInt32(static_cast<std::int32_t>(st->fLinks));
}

TValue stream_bytes(const std::string& pPath) {
  auto xattrs = platform::UserXattrsAt(kCurrentFolderFd, without_trailing_delimiter(pPath));
  // A failure to read the xattrs yields 0 bytes, not Null.
  return TValue::FromInt64(xattrs ? xattrs->fTotalSize : 0);
}

// A hash that cannot be computed is reported like any failure on an item; the row keeps an
// empty cell and the walk goes on.
void report_hash_failure(const EOSError& pError, const std::string& pPath) {
  diagnostics::TExceptionHandler::NoteIfResourceShortage(static_cast<int>(pError.error_code()));
  // Only the folder part goes into the message: "/data/x/f.bin" gives "/data/x/", and a path
  // without the delimiter gives "".
  const std::size_t slash = pPath.find_last_of(platform::kPathDelimiter);
  const std::string folder = slash == std::string::npos ? "" : pPath.substr(0, slash + 1);
  diagnostics::TCommonMessageManager::WriteError(std::string("Caught Error ") +
                                                 pError.class_name() + ": " + pError.message() +
                                                 " at path " + sysutils::VisibleText(folder));
}

TValue file_hash(const std::string& pPath, THashType pType) {
  // The name is resolved against the current folder, while the full path is kept for the offline
  // test and for error messages.
  return TFileMetaDataReader::FileHash(platform::kCurrentFolderFd,
                                       without_trailing_delimiter(pPath), pPath, pType);
}

TValue volume_value(const std::string& pPath, const TShellColumnId& pColumn) {
  std::string root = platform::volume_root_of(pPath);
  // Without a volume root the cache is not consulted at all.
  if (root.empty()) return TValue::Null();
  try {
    auto volume = enumerators::TVolumeInformationCache::GetDriveInformation(root);
    auto number = [](std::int64_t v) {
      return v == enumerators::kVolumeNullValue ? TValue::Null() : TValue::FromInt64(v);
    };
    // kVolumeNullValue becomes Null. Any column that matches none of these four tests falls
    // through to the volume name.
    if (pColumn == FreeSpaceColumn) return number(volume->FreeSpace());
    if (pColumn == CapacityColumn) return number(volume->TotalSize());
    if (pColumn == ClusterSizeColumn) return number(volume->ClusterSize());
    if (pColumn == FileSystemColumn) return TValue::FromString(volume->FileSystem());
    return TValue::FromString(volume->VolumeName());
  } catch (const EInvalidArgumentValue&) {
    return TValue::Null();
  }
}

// {D5CDD502-2E9C-101B-9397-08002B2CF9AE}, 29: System.Document.Version.
constexpr TShellColumnId kDocumentVersion{
    {0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}}, 29};

TValue version_value(const std::string& pPath) {
  // Files without an extension, and executables, get their file version text. Documents get the
  // document version property, and every other file gets "" rather than Null.
  if (extension_of(pPath).empty() || properties::TExtensionLists::IsExecutable(pPath))
    return TValue::FromString(properties::TVersion::GetVersionText(
        properties::TFileInfoKey::fiFileVersion, pPath, false, true));
  if (properties::TExtensionLists::IsDocument(pPath))
    return TValue::FromString(TFileMetaDataReader::GetShellPropertyText(pPath, {kDocumentVersion}));
  return TValue::FromString("");
}

// A volume key's value from the volume information of the path.
TValue volume_key_value(const std::string& pPath, properties::TVolumeKey pKey) {
  using properties::TVolumeKey;
  switch (pKey) {
    case TVolumeKey::vkFreeSpace:
      return volume_value(pPath, FreeSpaceColumn);
    case TVolumeKey::vkCapacity:
      return volume_value(pPath, CapacityColumn);
    case TVolumeKey::vkFileSystem:
      return volume_value(pPath, FileSystemColumn);
    case TVolumeKey::vkPercentFull: {
      TValue free = volume_value(pPath, FreeSpaceColumn);
      TValue total = volume_value(pPath, CapacityColumn);
      // Null when either value is missing or the capacity is not positive, which also keeps the
      // division below from dividing by zero. Integer arithmetic truncates: with free 1 and total
      // 3, (3-1)*100/3 gives 66.
      if (!free.IsNumeric() || !total.IsNumeric() || total.AsInt64() <= 0) return TValue::Null();
      return TValue::FromInt32(
          static_cast<std::int32_t>((total.AsInt64() - free.AsInt64()) * 100 / total.AsInt64()));
    }
    default:
      return TValue::Null();
  }
}

TValue view_type_value(const std::string& pPath, TViewType pKind) {
  switch (pKind) {
    case TViewType::vt_Name:
      return TValue::FromString(file_name_part(pPath));
    case TViewType::vt_DisplayPath:
      return TValue::FromString(display_path(pPath));
    case TViewType::vt_Size:
    case TViewType::vt_Allocated:
    case TViewType::vt_Attributes:
      return object_value(pPath, pKind);
    case TViewType::vt_CDSize: {
      std::int64_t size = object_plain_value(pPath, TViewType::vt_Size);
      // Rounds up to a whole multiple of 2048: 5000 gives (2+1)*2048 = 6144, while 4096 stays
      // 4096.
      if (size % 2048 != 0) size = (size / 2048 + 1) * 2048;
      return TValue::FromInt64(size);
    }
    case TViewType::vt_Files:
      // A single path always counts as exactly one file.
      return TValue::FromInt64(1);
    case TViewType::vt_LastChange:
    case TViewType::vt_LastAccess:
    case TViewType::vt_CreationDate:
      return object_date(pPath, pKind);
    case TViewType::vt_Owner:
      return TValue::FromString(GetOwnerText(pPath));
    case TViewType::vt_FileType:
      // A drive root gets the text "Drive" before any extension lookup is made.
      if (TFileMetaDataReader::IsDriveRoot(pPath)) return TValue::FromString("Drive");
      return TValue::FromString(TBaseMetaDataSupplier::TypeNameOfExtension(extension_of(pPath)));
    case TViewType::vt_Extension:
      return TValue::FromString(extension_of(pPath));
    case TViewType::vt_DisplayPathWithoutName:
    case TViewType::vt_PathWithoutName:
      // Both variants give the folder part with its trailing delimiter.
      return TValue::FromString(folder_part(pPath));
    case TViewType::vt_CompressionRate:
      return TFileMetaDataReader::CompressionRate(pPath);
    case TViewType::vt_Permissions:
      return TValue::FromString(TFileSecurity::GetPermissions(pPath, TAclInheritance::aiAll));
    case TViewType::vt_InheritPermissions:
      return TValue::FromString(
          TFileSecurity::GetPermissions(pPath, TAclInheritance::aiInheritedOnly));
    case TViewType::vt_OwnPermissions:
      return TValue::FromString(
          TFileSecurity::GetPermissions(pPath, TAclInheritance::aiNonInheritedOnly));
    case TViewType::vt_OfficeAuthor:
    case TViewType::vt_OfficeLastSaveDate:
      // Files whose extension is not on the author list get Null without any property lookup.
      if (!properties::TExtensionLists::HasAuthor(pPath)) return TValue::Null();
      return TFileMetaDataReader::GetShellPropertyValue(pPath, pKind == TViewType::vt_OfficeAuthor
                                                                   ? TShellColumns::Author()
                                                                   : TShellColumns::SaveTime());
    case TViewType::vt_Version:
      return version_value(pPath);
    case TViewType::vt_Error:
    case TViewType::vt_ErrorCode:
    case TViewType::vt_ImageIndex:
      // These columns have no value for a path read on its own.
      return TValue::Null();
    case TViewType::vt_Hardlinks:
      return hard_links(pPath);
    case TViewType::vt_ADS:
      return stream_bytes(pPath);
    case TViewType::vt_MD5:
      return file_hash(pPath, THashType::ht_md5);
    case TViewType::vt_SHA256:
      return file_hash(pPath, THashType::ht_sha256);
    case TViewType::vt_UserFullName:
      return TValue::FromString(TUser::GetUserFullName(GetOwnerText(pPath)));
    case TViewType::vt_UserComment:
      return TValue::FromString(TUser::GetUserComment(GetOwnerText(pPath)));
    case TViewType::vt_PathLength:
      // The length is counted in UTF-16 code units, not bytes.
      return TValue::FromInt64(static_cast<std::int64_t>(enumerators::Utf16Length(pPath)));
    case TViewType::vt_LinkTarget:
      return TValue::FromString(GetLinkTarget(pPath));
    case TViewType::vt_FRN:
      return TFileMetaDataReader::FileReferenceNumber(pPath);
    case TViewType::vt_Description:
      return TValue::FromString(TFileMetaDataReader::GetShellPropertyText(
          pPath,
          {TShellColumns::Title(), TShellColumns::Comment(), TShellColumns::FileDescription()}));
    case TViewType::vt_OwnerSID:
      return TValue::FromString(GetOwnerSidText(pPath));
    case TViewType::vt_EffectiveFullPath: {
      // The target made absolute: a relative link text is no full path.
      std::string effective = GetEffectiveFullPath(pPath);
      // If GetEffectiveFullPath gives back the path unchanged, the path is made absolute through
      // display_path instead.
      return TValue::FromString(effective == pPath ? display_path(pPath) : effective);
    }
    case TViewType::vt_DirLevelAbsolute:
      return TValue::FromInt32(static_cast<std::int32_t>(
          TBaseHierarchicalEnumerator::GetDepth(pPath, std::string(1, platform::kPathDelimiter))));
    case TViewType::vt_NameWithoutExtension:
      // Only the extension's length is cut from the whole path, so the folder part stays:
      // "docs/report.txt" gives "docs/report".
      return TValue::FromString(pPath.substr(0, pPath.size() - extension_of(pPath).size()));
    case TViewType::vt_PathDelimiter:
      return TValue::FromString(std::string(1, platform::kPathDelimiter));
    default: {
      // Any remaining view type is mapped to a shell column. An invalid mapping gives Null, and so
      // does empty property text.
      TShellColumnId key = TMetaDataHelper::ToShellColumnId(FromViewType(pKind));
      if (!key.IsValid()) return TValue::Null();
      std::string text = TFileMetaDataReader::GetShellPropertyText(pPath, {key});
      return text.empty() ? TValue::Null() : TValue::FromString(std::move(text));
    }
  }
}

}  // namespace

TValue TFileMetaDataReader::GetFileMetaData(const std::string& pPath,
                                            const TShellColumnId& pColumn) {
  // An empty path and the bare "\\\\" prefix, which has no server name, give Null.
  if (pPath.empty() || pPath == "\\\\") return TValue::Null();
  if (IsViewType(pColumn)) return view_type_value(pPath, ViewType(pColumn));
  if (pColumn == FreeSpaceColumn || pColumn == CapacityColumn || pColumn == ClusterSizeColumn ||
      pColumn == FileSystemColumn || pColumn == VolumeNameColumn)
    return volume_value(pPath, pColumn);
  // Both reparse-tag column ids are answered by GetReparseTag, with the tag widened to 64 bits.
  if (pColumn == ReparsePointTagColumn || pColumn == kEnumeratorReparseTagColumn)
    return TValue::FromInt64(static_cast<std::int64_t>(GetReparseTag(pPath)));
  return GetShellPropertyValue(pPath, pColumn);
}

std::string TFileMetaDataReader::GetShellPropertyText(const std::string& pPath,
                                                      const std::vector<TShellColumnId>& pKeys) {
  // The first key that gives non-empty text wins, so the order of the keys sets their priority;
  // for example, Title is tried before Comment, and Comment before FileDescription.
  for (const auto& key : pKeys) {
    TValue value = GetShellPropertyValue(pPath, key);
    std::string text = value.ToText();
    if (!text.empty()) return text;
  }
  return {};
}

TValue TFileMetaDataReader::GetShellPropertyValue(const std::string& pPath,
                                                  const TShellColumnId& pKey) {
  // The reader is copied under the lock, so the lock is not held during the possibly slow read,
  // and a concurrent SetShellPropertyReader cannot replace the reader while it is running.
  TShellPropertyReader reader;
  {
    std::lock_guard lock(reader_mutex());
    reader = property_reader();
  }
  // The UI-status key is answered with the storage provider state.
  TShellColumnId key = pKey == TShellColumns::StorageProviderUIStatus()
                           ? TShellColumns::StorageProviderState()
                           : pKey;
  TValue value;
  // Keys of the item itself and of its volume are the program's own values; the rest come
  // from the readers of the file's content.
  if (auto kind = properties::ItemKeyKind(key)) {
    value = view_type_value(pPath, *kind);
    // Numeric attributes are shown as letters through AttributesToLetters, not as a number.
    if (*kind == TViewType::vt_Attributes && value.IsNumeric())
      value = TValue::FromString(
          enumerators::AttributesToLetters(static_cast<enumerators::TAttributes>(value.AsInt64())));
  } else if (auto volume = properties::VolumeKeyOf(key); volume != properties::TVolumeKey::vkNone) {
    value = volume_key_value(pPath, volume);
  } else {
    // An installed reader takes precedence. An empty one falls back to TPropertyReaders, so
    // installing an empty reader restores the default.
    value = reader ? reader(pPath, key) : properties::TPropertyReaders::GetValue(pPath, key);
  }
  // Empty values become Null, so callers see only one kind of missing value.
  return value.IsEmpty() ? TValue::Null() : value;
}

void TFileMetaDataReader::SetShellPropertyReader(TShellPropertyReader pReader) {
  std::lock_guard lock(reader_mutex());
  property_reader() = std::move(pReader);
}

bool TFileMetaDataReader::HasExtension(const std::string& pPath, const std::string& pExtension) {
  // The trailing delimiter is stripped so that "x.d/" still has an extension. pExtension comes
  // without its dot, and the comparison ignores ASCII case: "PHOTO.JPG" with "jpg" gives true.
  std::string ext = extension_of(without_trailing_delimiter(pPath));
  std::string wanted = "." + pExtension;
  if (ext.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    char a = ext[i], b = wanted[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

bool TFileMetaDataReader::IsDriveRoot(const std::string& pPath) {
  // With drive letters, "C:" and "C:\\" count as roots. Otherwise only "/" exactly counts.
  if (platform::has_drive_letters()) {
    std::string p = without_trailing_delimiter(pPath);
    return p.size() == 2 && p[1] == ':';
  }
  return pPath == "/";
}

TValue TFileMetaDataReader::FileHash(int pFolderFd, const std::string& pName,
                                     const std::string& pPath, THashType pType) {
  if (IsOfflineFileToSkip(pPath)) return TValue::FromString("");
  // Only regular files have content to hash; a FIFO or device is never opened.
  auto st = platform::StatAt(pFolderFd, pName, platform::sfType, false);
  if (!st) {
    // Gone since it was listed, or no longer reachable.
    report_hash_failure(EOSError(st.error(), pPath), pPath);
    return TValue::FromString("");
  }
  // A file that is not regular gives "" without any error report.
  if (st->fType != platform::TEntryType::etRegular) return TValue::FromString("");
  try {
    auto file = platform::TReadOnlyFile::OpenAt(pFolderFd, pName, true);
    // An open failure is turned into an EOSError so that it goes through the same report as a
    // failed read.
    if (!file) throw EOSError(file.error(), pPath);
    return TValue::FromString(THashUtils::Calculate(*file, pPath, pType));
  } catch (const EOSError& e) {
    report_hash_failure(e, pPath);
    return TValue::FromString("");
  }
}

bool TFileMetaDataReader::IsOfflineFileToSkip(const std::string&) {
  // No POSIX file carries the offline attribute, so nothing is ever skipped here.
  return false;
}

TValue TFileMetaDataReader::FileReferenceNumber(const std::string& pPath) {
  // Drive-letter roots get the fixed number without any stat call.
  if (IsDriveRoot(pPath) && platform::has_drive_letters())
    return TValue::FromInt64(kDriveRootReferenceNumber);
  auto st = lstat_path(pPath, platform::sfInode);
  if (!st) {
    // One more try; a denied lookup may succeed with the backup privilege.
    if (enumerators::IsAccessDeniedError(st.error()))
      sysutils::TPrivilege::RequestBackupPrivilege();
    st = lstat_path(pPath, platform::sfInode);
    if (!st) return TValue::Null();
  }
  // The inode number is reported as the file reference number.
  return TValue::FromInt64(static_cast<std::int64_t>(st->fInode));
}

TValue TFileMetaDataReader::CompressionRate(const std::string& pPath) {
  std::int64_t size = object_plain_value(pPath, TViewType::vt_Size);
  // Empty files, and any size below 1, give 0, which also keeps the division below from dividing
  // by zero.
  if (size < 1) return TValue::FromInt64(0);
  auto st = lstat_path(pPath, platform::sfType | platform::sfSize);
  if (!st) return TValue::Null();
  // Folders always report a rate of 0.
  if (st->fType == platform::TEntryType::etDirectory) return TValue::FromInt64(0);
  // What the file occupies on disk plays the compressed size.
  double rate = 100.0 - static_cast<double>(st->fAllocated) / static_cast<double>(size) * 100.0;
  // Size 1000 with 400 allocated gives 100-40 = 60. With 4096 allocated the rate is -309.6, which
  // the clamp turns into 0, as it does any result below 1.
  std::int64_t rounded = static_cast<std::int64_t>(std::nearbyint(rate));
  return TValue::FromInt64(rounded < 1 ? 0 : rounded);
}

}  // namespace qor::metadata
