/*
 * Reads a file's PE version resource, turns it into a TFileVersionInfo record, and formats one
 * answer text per TFileInfoKey. GetVersionText first checks a process-wide cache keyed by kind and
 * exact path, then reads the resource through ReadResource, and stores whatever answer results,
 * empty ones included. ReadResource logs a damaged file once while the file stays among the last
 * 64 logged paths.
 */
#include "properties/version.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>

#include "diagnostics/debug.hpp"
#include "platform/file_io.hpp"
#include "platform/system.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::properties {

namespace {

// Only spaces are trimmed: "  1.2 " gives "1.2", and an empty or all-space text gives "".
std::string trim(const std::string& pText) {
  auto first = pText.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return pText.substr(first, pText.find_last_not_of(' ') - first + 1);
}

// Every ", " becomes "." ("1, 2, 3, 4" -> "1.2.3.4").
std::string dotted(std::string pText) {
  // The search resumes at the '.' just written, which cannot begin another ", ", so the loop
  // always advances.
  for (std::size_t pos = pText.find(", "); pos != std::string::npos; pos = pText.find(", ", pos))
    pText.replace(pos, 2, ".");
  return pText;
}

// In the fiAll text a set flag reads "-1" and a clear one "0".
const char* flag(bool pValue) { return pValue ? "-1" : "0"; }

// Process-wide answers shared by every thread; fLock guards each lookup and each insert.
struct TCache {
  std::mutex fLock;
  // Paths compare exactly: POSIX file names differ by case.
  std::map<std::pair<TFileInfoKey, std::string>, std::string> fAnswers;
};

// A function-local static, built on the first call; C++ makes its initialisation thread-safe.
TCache& cache() {
  static TCache instance;
  return instance;
}

std::string answer(TFileInfoKey pKind, const TFileVersionInfo& v) {
  switch (pKind) {
    case TFileInfoKey::fiAll: {
      std::string text;
      const std::pair<const char*, const std::string*> strings[] = {
          {"CompanyName", &v.CompanyName},           {"FileDescription", &v.FileDescription},
          {"FileVersion", &v.FileVersion},           {"InternalName", &v.InternalName},
          {"LegalCopyRight", &v.LegalCopyRight},     {"LegalTradeMarks", &v.LegalTradeMarks},
          {"OriginalFileName", &v.OriginalFileName}, {"ProductName", &v.ProductName},
          {"ProductVersion", &v.ProductVersion},     {"Comments", &v.Comments},
          {"SpecialBuildStr", &v.SpecialBuildStr},   {"PrivateBuildStr", &v.PrivateBuildStr},
          {"FileFunction", &v.FileFunction}};
      // Each of the 13 strings becomes a "Name= value" line ending in CRLF, even when the value is
      // empty.
      for (const auto& [name, value] : strings) text += std::string(name) + "= " + *value + "\r\n";
      const std::pair<const char*, bool> flags[] = {
          {"DebugBuild", v.DebugBuild},     {"PreRelease", v.PreRelease},
          {"SpecialBuild", v.SpecialBuild}, {"PrivateBuild", v.PrivateBuild},
          {"Patched", v.Patched},           {"InfoInferred", v.InfoInferred}};
      for (const auto& [name, value] : flags)
        text += std::string(name) + "= " + flag(value) + "\r\n";
      // Drops the last CRLF. The flags array is never empty, so at least one line precedes it.
      text.resize(text.size() - 2);
      return text;
    }
    case TFileInfoKey::fiVersionAll:
      return v.ProductVersion + " (" + v.FileVersion + ")";
    case TFileInfoKey::fiFileVersion:
      return trim(v.FileVersion);
    case TFileInfoKey::fiProductVersion:
      return trim(v.ProductVersion);
    case TFileInfoKey::fiInternalName:
      return v.InternalName;
    case TFileInfoKey::fiProductName:
      return v.ProductName;
  }
  // Reached only for a value outside the enumerators, such as static_cast<TFileInfoKey>(9).
  throw EUnknownEnumException("Unexpected flag found for enum type TFileInfoKey: " +
                              std::to_string(static_cast<int>(pKind)));
}

}  // namespace

// Maps the fixed file type and subtype to text. Subtypes index the driver table for type 3 and the
// font table for type 4: (3, 2) gives "Keyboard Driver" and (4, 9) gives "". Type 5 prints the
// subtype as eight upper-case hex digits, and types 6 and above 7 give "".
std::string TVersion::FileFunctionText(std::uint32_t pFileType, std::uint32_t pSubtype) {
  static const char* const kDrivers[] = {
      "Unknown Driver",    "Printer Driver", "Keyboard Driver",      "Language Driver",
      "Display Driver",    "Mouse Driver",   "Network Driver",       "System Driver",
      "InstallableDriver", "Sound Driver",   "Communications Driver"};
  static const char* const kFonts[] = {"Unknown Font", "Raster Font", "Vector Font",
                                       "Truetype Font"};
  switch (pFileType) {
    case 0:
      return "Unknown";
    case 1:
      return "Application";
    case 2:
      return "DLL";
    case 3:
      return pSubtype < std::size(kDrivers) ? kDrivers[pSubtype] : "";
    case 4:
      return pSubtype < std::size(kFonts) ? kFonts[pSubtype] : "";
    case 5: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "Virtual Defice Identifier = %08X", pSubtype);
      return buf;
    }
    case 7:
      return "Static-link Library";
    default:
      return "";
  }
}

TFileVersionInfo TVersion::ToVersionInfo(const TPeVersionResource& r) {
  TFileVersionInfo v;
  v.CompanyName = r.String("CompanyName");
  v.FileDescription = r.String("FileDescription");
  // Only FileVersion has its ", " turned into dots; ProductVersion keeps its text as stored.
  v.FileVersion = dotted(r.String("FileVersion"));
  v.InternalName = r.String("InternalName");
  // The resource is queried by its own key spellings, which differ in case from the field names.
  v.LegalCopyRight = r.String("LegalCopyright");
  v.LegalTradeMarks = r.String("LegalTrademarks");
  v.OriginalFileName = r.String("OriginalFilename");
  v.ProductName = r.String("ProductName");
  v.ProductVersion = r.String("ProductVersion");
  v.Comments = r.String("Comments");
  v.SpecialBuildStr = r.String("SpecialBuild");
  v.PrivateBuildStr = r.String("PrivateBuild");
  // Without fixed info the flags stay false and FileFunction stays empty.
  if (r.fHasFixedInfo) {
    // The mask keeps only the bits the resource marks as valid: flags 0x3 with mask 0x1 set
    // DebugBuild alone.
    std::uint32_t flags = r.fFileFlags & r.fFileFlagsMask;
    v.DebugBuild = flags & 0x1;
    v.PreRelease = flags & 0x2;
    v.Patched = flags & 0x4;
    v.PrivateBuild = flags & 0x8;
    v.InfoInferred = flags & 0x10;
    v.SpecialBuild = flags & 0x20;
    v.FileFunction = FileFunctionText(r.fFileType, r.fFileSubtype);
  }
  return v;
}

std::optional<TPeVersionResource> TVersion::ReadResource(const std::string& pPath,
                                                         bool pPreserveAccessTime) {
  // The path that is opened and logged is the resolved one; the cache in GetVersionText still keys
  // on pPath.
  std::string path = pPath.empty() ? platform::executable_path() : pPath;
  auto file = platform::TReadOnlyFile::Open(path, pPreserveAccessTime);
  if (!file) return std::nullopt;
  std::string fault;
  auto resource = ReadPeVersionResource(
      [&file](std::uint64_t pOffset, std::size_t pLength, std::uint8_t* pBuffer) {
        auto n = file->ReadAt(pOffset, std::span(pBuffer, pLength));
        // A short read counts as a failed read, the same as an error.
        return n && *n == pLength;
      },
      file->Size(), &fault);
  // Several columns of one row read the same file, one of them perhaps ahead on a worker
  // thread: its fault is logged once. The files recently logged are remembered.
  if (!fault.empty()) {
    // Shared by all threads. The list holds at most 64 paths and drops the oldest, so a path can
    // be logged again after 64 others.
    static std::mutex lock;
    static std::deque<std::string> recent;
    std::unique_lock guard(lock);
    if (std::find(recent.begin(), recent.end(), path) == recent.end()) {
      recent.push_back(path);
      if (recent.size() > 64) recent.pop_front();
      // Released before logging, so other threads are not held up by the log call.
      guard.unlock();
      diagnostics::TDebug::Log("File version: \"" + path + "\" is damaged (" + fault + ")");
    }
  }
  return resource;
}

TFileVersionInfo TVersion::ReadVersionInfo(const std::string& pPath, bool pPreserveAccessTime) {
  auto resource = ReadResource(pPath, pPreserveAccessTime);
  // Without a resource every field is empty or false.
  return resource ? ToVersionInfo(*resource) : TFileVersionInfo{};
}

std::string TVersion::GetVersionText(TFileInfoKey pKind, const std::string& pPath,
                                     bool pPreserveAccessTime, bool pUseCache) {
  // "" and the executable's real path are separate cache entries.
  auto key = std::make_pair(pKind, pPath);
  if (pUseCache) {
    std::lock_guard lock(cache().fLock);
    auto it = cache().fAnswers.find(key);
    // A hit never touches the file; entries are never dropped or refreshed for the life of the
    // process.
    if (it != cache().fAnswers.end()) return it->second;
  }
  std::string text;
  auto resource = ReadResource(pPath, pPreserveAccessTime);
  // The file version property (the fixed version numbers) comes first, as the shell's does.
  if (pKind == TFileInfoKey::fiFileVersion && resource) text = resource->FixedFileVersion();
  // Without a resource the answer is built from an empty record, and it is cached like any other
  // answer.
  if (text.empty()) text = answer(pKind, resource ? ToVersionInfo(*resource) : TFileVersionInfo{});
  if (pUseCache) {
    std::lock_guard lock(cache().fLock);
    // Two threads may both miss and read the file; emplace keeps whichever answer was stored
    // first.
    cache().fAnswers.emplace(std::move(key), text);
  }
  return text;
}

}  // namespace qor::properties
