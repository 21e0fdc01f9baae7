/*
 * Chooses a reader for a file from its lower-case extension and returns its property values.
 * Office, OpenDocument, OLE and executable files have readers built into the program, while PDF,
 * image, audio and video files go to loadable modules. GetValue answers one column key at a time:
 * it keeps the last file's values on each thread and gets them through TPropertyPrefetch, which
 * may already have read them on a worker. ReadAll reads the file again on every call. For video
 * files, the video module's values are joined with the tags the audio module finds.
 */
#include "properties/property_readers.hpp"

#include <array>
#include <string_view>

#include "platform/file_io.hpp"
#include "platform/mime_types.hpp"
#include "properties/extension_lists.hpp"
#include "properties/item_property_keys.hpp"
#include "properties/office_properties.hpp"
#include "properties/ole_properties.hpp"
#include "properties/property_module_loader.hpp"
#include "properties/property_prefetch.hpp"
#include "properties/version.hpp"

namespace qor::properties {

namespace {

// fkNone means no reader: GetValue then returns Null without opening the file.
enum class TFileKind {
  fkNone,
  fkOoxml,
  fkOpenDocument,
  fkCompoundFile,
  fkPdf,
  fkImage,
  fkAudio,
  fkVideo,
  fkExecutable
};

// Matched exactly against the lower-cased extension, so the entries must stay lower case.
constexpr std::array<std::string_view, 17> kOoxmlExtensions{
    "docx", "docm", "dotx", "dotm", "xlsx", "xlsm", "xltx", "xltm", "xlam",
    "pptx", "pptm", "potx", "potm", "ppsx", "ppsm", "vsdx", "thmx"};
constexpr std::array<std::string_view, 11> kOpenDocumentExtensions{
    "odt", "ods", "odp", "odg", "odf", "odm", "ott", "ots", "otp", "otg", "odc"};
// OLE2 compound files that carry summary property sets.
constexpr std::array<std::string_view, 15> kCompoundFileExtensions{
    "doc", "dot", "xls", "xlt", "xla", "ppt", "pot", "pps",
    "vsd", "vss", "vst", "pub", "mpp", "msi", "msp"};

constexpr std::array<std::string_view, 22> kImageExtensions{
    "jpg", "jpeg", "jpe", "jfif", "tif", "tiff", "png", "webp", "dng", "cr2",  "crw",
    "nef", "orf",  "arw", "pef",  "rw2", "srw",  "raf", "psd",  "jp2", "heic", "avif"};
constexpr std::array<std::string_view, 17> kAudioExtensions{
    "mp3", "flac", "ogg",  "oga", "opus", "m4a", "m4b", "aac", "wma",
    "wav", "aif",  "aiff", "ape", "mpc",  "wv",  "spx", "tta"};
// Video containers: their streams through libavformat, their tags (where taglib reads the
// container) through taglib.
constexpr std::array<std::string_view, 18> kVideoExtensions{
    "mp4",  "m4v", "mov",  "mkv", "webm", "avi", "wmv", "asf", "mpg",
    "mpeg", "ts",  "m2ts", "mts", "flv",  "3gp", "ogv", "vob", "y4m"};

// Splits on '/' only.
std::string file_name_of(const std::string& pPath) {
  auto slash = pPath.find_last_of('/');
  return slash == std::string::npos ? pPath : pPath.substr(slash + 1);
}

// The extension without its dot, lower case; "" when the name has none.
std::string lower_extension(const std::string& pPath) {
  std::string name = file_name_of(pPath);
  auto dot = name.rfind('.');
  // A leading dot counts as no extension: ".bashrc" gives "", and so does "notes." (empty after
  // its dot). kind_of then classes both as executables.
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = name.substr(dot + 1);
  // Only ASCII letters are lowered; other bytes stay unchanged.
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& pList, std::string_view pExt) {
  for (auto e : pList)
    if (e == pExt) return true;
  return false;
}

TFileKind kind_of(const std::string& pPath) {
  std::string ext = lower_extension(pPath);
  // Checked in this order; the first list holding the extension decides the kind.
  if (contains(kOoxmlExtensions, ext)) return TFileKind::fkOoxml;
  if (contains(kOpenDocumentExtensions, ext)) return TFileKind::fkOpenDocument;
  if (contains(kCompoundFileExtensions, ext)) return TFileKind::fkCompoundFile;
  if (ext == "pdf") return TFileKind::fkPdf;
  if (contains(kImageExtensions, ext)) return TFileKind::fkImage;
  if (contains(kAudioExtensions, ext)) return TFileKind::fkAudio;
  if (contains(kVideoExtensions, ext)) return TFileKind::fkVideo;
  // Files without extension may be executables too; the reader checks the content.
  if (ext.empty() || TExtensionLists::IsExecutable(pPath)) return TFileKind::fkExecutable;
  return TFileKind::fkNone;
}

TPropertyValues read_executable(const std::string& pPath) {
  TPropertyValues values;
  // A path ending in '/' names a folder and gets no values.
  if (pPath.empty() || pPath.back() == '/') return values;
  auto resource = TVersion::ReadResource(pPath, false);
  if (!resource) return values;
  // Empty strings become Null, so an absent string shows as no value rather than an empty one.
  auto text = [](std::string pText) {
    return pText.empty() ? TMetaDataValue::Null() : TMetaDataValue::FromString(std::move(pText));
  };
  TFileVersionInfo info = TVersion::ToVersionInfo(*resource);
  std::string version = resource->FixedFileVersion();
  values.Set("System.FileVersion", text(version.empty() ? info.FileVersion : version));
  values.Set("System.FileDescription", text(info.FileDescription));
  values.Set("System.Software.ProductName", text(info.ProductName));
  values.Set("System.Software.ProductVersion", text(info.ProductVersion));
  values.Set("System.OriginalFileName", text(info.OriginalFileName));
  values.Set("System.Copyright", text(info.LegalCopyRight));
  values.Set("System.Company", text(info.CompanyName));
  values.Set("System.Comment", text(info.Comments));
  return values;
}

// One object serves both audio and video files.
TPropertyModule& audio_module() {
  static TPropertyModule audio("travanel_audio", "audio properties");
  return audio;
}

TPropertyValues read(const std::string& pPath, TFileKind pKind) {
  // The libraries open the path themselves, and opening a FIFO waits for a writer: only
  // regular files (or links to them) are read.
  if (pKind == TFileKind::fkNone || !platform::TReadOnlyFile::Open(pPath, false, true)) return {};
  switch (pKind) {
    case TFileKind::fkOoxml:
      return ReadOoxmlProperties(pPath);
    case TFileKind::fkOpenDocument:
      return ReadOpenDocumentProperties(pPath);
    case TFileKind::fkCompoundFile:
      return ReadOleProperties(pPath);
    case TFileKind::fkExecutable:
      return read_executable(pPath);
    case TFileKind::fkPdf: {
      // Built on the first PDF file; C++ makes the initialisation of function-local statics
      // thread-safe.
      static TPropertyModule pdf("travanel_pdf", "PDF properties");
      return pdf.Read(pPath);
    }
    case TFileKind::fkImage: {
      static TPropertyModule image("travanel_image", "image properties");
      return image.Read(pPath);
    }
    case TFileKind::fkAudio:
      return audio_module().Read(pPath);
    case TFileKind::fkVideo: {
      static TPropertyModule video("travanel_video", "video properties");
      TPropertyValues values = video.Read(pPath);
      // taglib adds the tags of the containers it knows (MP4, ASF).
      values.Add(audio_module().Read(pPath));
      return values;
    }
    default:
      return {};
  }
}

// The values of the last file read on this thread: the columns of one row ask the same file
// for several keys one after another.
struct TLastFile {
  std::string fPath;
  TPropertyValues fValues;
};

}  // namespace

TMetaDataValue TPropertyReaders::GetValue(const std::string& pPath, const TShellColumnId& pKey) {
  if (IsMimeTypeKey(pKey)) {
    // Worked out from the name alone, before the kind check, so files without a reader still get a
    // MIME type.
    std::string mime = platform::mime_type_of(file_name_of(pPath));
    return mime.empty() ? TMetaDataValue::Null() : TMetaDataValue::FromString(std::move(mime));
  }
  TFileKind kind = kind_of(pPath);
  if (kind == TFileKind::fkNone) return TMetaDataValue::Null();
  thread_local TLastFile last;
  if (last.fPath != pPath) {
    // Cleared first: if the read throws, the cache no longer pairs this path with the previous
    // file's values.
    last.fPath.clear();
    last.fValues = TPropertyPrefetch::Values(
        pPath, [](const std::string& pFile) { return read(pFile, kind_of(pFile)); },
        [](const std::string& pName) { return kind_of(pName) != TFileKind::fkNone; });
    last.fPath = pPath;
  }
  return last.fValues.Get(pKey);
}

TPropertyValues TPropertyReaders::ReadAll(const std::string& pPath) {
  // Bypasses both the per-thread cache and the prefetcher.
  return read(pPath, kind_of(pPath));
}

}  // namespace qor::properties
