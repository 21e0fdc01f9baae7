/*
 * Computes the column values of a listed object from that object's own formatted strings and plain
 * values. GetValue picks a case by view type and builds each value from other columns of the same
 * object through the formatted helper: full path from folder and name, parent folder, type name,
 * depth and name length. Hashes come from reading the object as a stream when it is one.
 * pCacheable is set to false for the path-derived and hard-link values and to true for the full
 * path; the other cases leave it as the caller passed it.
 */
#include "metadata/base_meta_data_supplier.hpp"

#include <array>

#include "sysutils/exceptions.hpp"
#include "enumerators/base_hierarchical_enumerator.hpp"
#include "enumerators/read_stream.hpp"
#include "metadata/hash_utils.hpp"
#include "platform/files.hpp"
#include "platform/volumes.hpp"
#include "platform/mime_types.hpp"

namespace qor::metadata {

using enumerators::kNullValue;
using enumerators::TAttributes;
using enumerators::TBaseHierarchicalEnumerator;

namespace {

std::string formatted(IMetaDataFormatter& pObject, TViewType pKind) {
  return pObject.GetFormattedString(FromViewType(pKind));
}

TAttributes attributes_of(IMetaDataFormatter& pObject) {
  std::int64_t plain = pObject.GetPlainValue(FromViewType(TViewType::vt_Attributes));
  // The plain number wins; only when it is kNullValue are the attribute letters parsed. Letters
  // that cannot be parsed count as no flags (0), so the type name falls back to the extension.
  if (plain != kNullValue) return enumerators::AttributesFromNumber(plain);
  try {
    return enumerators::LettersToAttributes(formatted(pObject, TViewType::vt_Attributes));
  } catch (const EConvertError&) {
    return 0;
  }
}

// The hash of an object that is a content stream; Null when it is none or cannot be read.
TMetaDataValue stream_hash(IMetaDataFormatter& pObject, THashType pType) {
  auto* stream = dynamic_cast<enumerators::IReadStream*>(&pObject);
  if (!stream) return TMetaDataValue::Null();
  try {
    THashUtils::TReadFunction read = [stream](std::span<std::uint8_t> pBuffer) {
      return stream->Read(pBuffer);
    };
    // 32 bytes hold the largest digest here (SHA-256); the span is cut to HashSize(pType), so an
    // MD5 uses only its first 16 bytes and only those become text.
    std::array<std::uint8_t, 32> hash{};
    std::span<std::uint8_t> digest(hash.data(), THashUtils::HashSize(pType));
    THashUtils::Calculate(read, pType, 0, digest);
    return TMetaDataValue::FromString(THashUtils::ToString(digest));
  } catch (const EOSError&) {
    return TMetaDataValue::Null();
  }
}

}  // namespace

std::string TBaseMetaDataSupplier::TypeNameOfExtension(const std::string& pExtension) {
  std::string name = platform::file_type_description(pExtension);
  if (!name.empty()) return name;
  // What the shell says for a type it does not know: "XYZ File", or "File".
  std::string upper;
  // Starts at 1 to skip the leading dot, and uppercases ASCII letters only: ".pdf" gives "PDF
  // File", while "" and "." give "File".
  for (std::size_t i = 1; i < pExtension.size(); ++i) {
    char c = pExtension[i];
    upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return upper.empty() ? "File" : upper + " File";
}

std::string TBaseMetaDataSupplier::FileTypeName(TAttributes pAttributes,
                                                const std::string& pExtension) {
  // The reparse flag is tested before the folder flag, so a linked folder is named as a link.
  if (pAttributes & enumerators::kFileAttributeReparsePoint) return "Mount Point / Symbolic Link";
  if (pAttributes & enumerators::kFileAttributeDirectory) return "Folder";
  return TypeNameOfExtension(pExtension);
}

std::string TBaseMetaDataSupplier::ParentFolder(const std::string& pPath) {
  std::string path = pPath;
  // A path of one character is not trimmed, so "/" stays "/". "/a/b/" becomes "/a/b", and its last
  // '/' at 2 gives "/a/".
  if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  // A drive root ("C:\") is its own folder, as "/" is.
  if (platform::has_drive_letters() && path.size() == 2 && path[1] == ':' && pPath.size() == 3)
    return pPath;
  // Without the drive check above, "C:\" would trim to "C:", find no delimiter and give "".
  std::size_t pos = path.find_last_of("/\\");
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

TMetaDataValue TBaseMetaDataSupplier::GetValue(IMetaDataFormatter& pObject,
                                               const TShellColumnId& pColumn, bool& pCacheable) {
  // Columns that are not view types give Null before any case is chosen.
  if (!IsViewType(pColumn)) return TMetaDataValue::Null();
  switch (ViewType(pColumn)) {
    case TViewType::vt_DisplayPath:
      pCacheable = false;
      return TMetaDataValue::FromString(formatted(pObject, TViewType::vt_FullPath));
    case TViewType::vt_FileType:
      return TMetaDataValue::FromString(
          FileTypeName(attributes_of(pObject), formatted(pObject, TViewType::vt_Extension)));
    case TViewType::vt_DisplayPathWithoutName:
    case TViewType::vt_PathWithoutName: {
      pCacheable = false;
      // PathWithoutName takes the parent of the full path; DisplayPathWithoutName takes the parent
      // of the display path.
      TViewType source = ViewType(pColumn) == TViewType::vt_PathWithoutName
                             ? TViewType::vt_FullPath
                             : TViewType::vt_DisplayPath;
      return TMetaDataValue::FromString(ParentFolder(formatted(pObject, source)));
    }
    case TViewType::vt_Hardlinks:
      pCacheable = false;
      return TMetaDataValue::FromInt64(
          (attributes_of(pObject) & enumerators::kFileAttributeDirectory) ? kNullValue : 1);
    case TViewType::vt_MD5:
      return stream_hash(pObject, THashType::ht_md5);
    case TViewType::vt_SHA256:
      return stream_hash(pObject, THashType::ht_sha256);
    case TViewType::vt_DirLevelAbsolute:
      // The depth is counted with the platform's own delimiter.
      return TMetaDataValue::FromInt32(static_cast<std::int32_t>(
          TBaseHierarchicalEnumerator::GetDepth(formatted(pObject, TViewType::vt_FullPath),
                                                std::string(1, platform::kPathDelimiter))));
    case TViewType::vt_FullPath: {
      pCacheable = true;
      std::string folder = formatted(pObject, TViewType::vt_PathWithoutName);
      std::string name = formatted(pObject, TViewType::vt_Name);
      // An object with no folder part has its name alone as its full path; otherwise the folder is
      // passed through IncludePathDelimiter before the name is appended.
      if (folder.empty()) return TMetaDataValue::FromString(name);
      return TMetaDataValue::FromString(TBaseHierarchicalEnumerator::IncludePathDelimiter(folder) +
                                        name);
    }
    case TViewType::vt_ImageIndex:
      return GetSystemImageIndex(pObject);
    case TViewType::vt_NameLength:
      return TMetaDataValue::FromInt64(static_cast<std::int64_t>(
          enumerators::Utf16Length(formatted(pObject, TViewType::vt_Name))));
    default:
      return TMetaDataValue::Null();
  }
}

}  // namespace qor::metadata
