/*
 * Derives the column values of an item from the few questions a concrete enumerator answers: name,
 * attributes, size, dates and the enumerated path. GetPlainValue gives numbers and
 * GetFormattedString gives text, and the two call each other for derived columns. Kinds not
 * handled here fall back to TBaseVariantMetaDataProvider. Folder depth comes from GetDepth on the
 * parent path and is kept in fParentPathDepth after the first call. The relative level subtracts
 * the root enumerator's depth. File type names come from a process-wide resolver whose answers are
 * cached by extension under one mutex.
 */
#include "enumerators/base_hierarchical_enumerator.hpp"

#include <chrono>
#include <cmath>
#include <map>
#include <mutex>

#include "enumerators/hierarchical_enumerator_factory.hpp"
#include "enumerators/remote_storage_service_registry.hpp"
#include "platform/current_folder.hpp"
#include "platform/files.hpp"
#include "sysutils/exceptions.hpp"
#include "sysutils/utf8.hpp"

namespace qor::enumerators {

using metadata::FromViewType;
using metadata::IsViewType;
using metadata::TViewType;
using metadata::ViewType;

namespace {

// ASCII-only case-insensitive prefix test. Bytes outside A-Z compare as they are, so UTF-8 text is
// never folded.
bool starts_with_ci(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// A letter followed by a colon, as in "C:" or "c:\x". The size check keeps p[1] in range.
bool is_drive_path(const std::string& p) {
  return p.size() >= 2 && p[1] == ':' &&
         ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'));
}

// A leading slash or backslash makes a path rooted, and so does any drive letter, even in "C:x"
// with no separator after the colon.
bool is_rooted(const std::string& p) {
  return (!p.empty() && (p[0] == '/' || p[0] == '\\')) || is_drive_path(p);
}

// Resolves "." and ".." textually against the current folder when the path is relative.
std::string make_canonical(const std::string& pPath, char pDelimiter) {
  std::string path = pPath;
  std::string prefix;
  // A relative path is put behind the current folder. If that folder cannot be read, the path is
  // used as it stands, and it still comes out rooted at the delimiter below.
  if (!is_rooted(path)) {
    auto cwd = platform::GetCurrentFolder();
    if (cwd.ok()) path = TBaseHierarchicalEnumerator::IncludePathDelimiter(cwd.value()) + path;
  }
  // The drive letter and colon are held apart so that ".." can never climb above them.
  if (is_drive_path(path)) {
    prefix = path.substr(0, 2);
    path = path.substr(2);
  }
  bool trailing = !path.empty() && (path.back() == '/' || path.back() == '\\');
  std::vector<std::string> parts;
  std::string part;
  // Handles one segment. ".." drops the last kept segment, and does nothing at the root. "." and
  // the empty segments from doubled separators are dropped.
  auto flush = [&] {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char c : path) {
    if (c == '/' || c == '\\')
      flush();
    else
      part += c;
  }
  flush();
  // All separators become pDelimiter. Example with '\': "C:\a\.\b\..\c\" gives prefix "C:" and
  // parts {a, c}, so the result is "C:\a\c\".
  std::string result = prefix + pDelimiter;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) result += pDelimiter;
    result += parts[i];
  }
  // A trailing separator is kept only when some segment remains, so the root stays a single
  // delimiter.
  if (trailing && !parts.empty()) result += pDelimiter;
  return result;
}

// These are function-local statics, built on first use. The one mutex guards both the cache and
// the resolver.
std::mutex& file_type_mutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::string>& file_type_cache() {
  static std::map<std::string, std::string> cache;
  return cache;
}
TFileTypeNameResolver& file_type_resolver() {
  static TFileTypeNameResolver resolver;
  return resolver;
}

// The lock is held while the resolver runs. A resolver that called back into file_type_name or
// SetFileTypeNameResolver would block on this same non-recursive mutex.
std::string file_type_name(const std::string& pExtension) {
  std::lock_guard lock(file_type_mutex());
  auto& cache = file_type_cache();
  auto it = cache.find(pExtension);
  // Cached names, fallback names included, are returned without asking the resolver again. The key
  // is the exact extension text, so ".txt" and ".TXT" are separate entries.
  if (it != cache.end()) return it->second;
  std::string name;
  if (file_type_resolver()) name = file_type_resolver()(pExtension);
  if (name.empty()) {
    // The shell's own fallback: "TXT File", or "File" without an extension.
    std::string upper;
    // Starts at 1 to skip the dot, and only ASCII letters are raised. For example, ".Md" gives "MD
    // File".
    for (std::size_t i = 1; i < pExtension.size(); ++i) {
      char c = pExtension[i];
      upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    name = upper.empty() ? "File" : upper + " File";
  }
  cache.emplace(pExtension, name);
  return name;
}

}  // namespace

// Clearing the cache makes sure no name from the previous resolver, or from the fallback, outlives
// the change.
void SetFileTypeNameResolver(TFileTypeNameResolver pResolver) {
  std::lock_guard lock(file_type_mutex());
  file_type_resolver() = std::move(pResolver);
  file_type_cache().clear();
}

TBaseHierarchicalEnumerator::TBaseHierarchicalEnumerator(THierarchicalEnumeratorOptions pOptions)
    : fOptions(std::move(pOptions)) {}

std::string TBaseHierarchicalEnumerator::GetPathDelimiter() {
  return std::string(1, platform::kPathDelimiter);
}

void TBaseHierarchicalEnumerator::Reset(THierarchicalEnumeratorFlags pFlags) {
  // The default argument therefore keeps the current flags. The base holds no cursor position, so
  // nothing else is rewound here.
  if (pFlags == THierarchicalEnumeratorFlags(heoDefault)) return;
  fOptions.Flags = pFlags;
}

std::string TBaseHierarchicalEnumerator::GetFullPath() {
  return IncludePathDelimiter(GetEnumeratedPath()) + GetObjectName();
}

// Callers differ on this exception: the vt_ProtocolPrefix column catches it and shows "", while
// GetRemoteStorageService lets it propagate.
std::string TBaseHierarchicalEnumerator::ProtocolPrefix() const {
  throw ENotImplemented(
      "Base Enumerator implementation has no protocol specific prefix. Please override class "
      "function ProtocolPrefix in class " +
      ClassName());
}

std::shared_ptr<IRemoteStorageService> TBaseHierarchicalEnumerator::GetRemoteStorageService() {
  // A class that does not override ProtocolPrefix raises ENotImplemented here, before the registry
  // is asked.
  return TRemoteStorageServiceRegistry::Resolve(ProtocolPrefix(), GetEnumeratedPath());
}

std::shared_ptr<IHierarchicalEnumerator> TBaseHierarchicalEnumerator::RootEnumerator() {
  // Child enumerators carry the root in their options, and only the root has none. weak_from_this
  // gives null when the object is not owned by a shared_ptr, so callers must allow a null root.
  if (fOptions.RootEnumerator) return fOptions.RootEnumerator;
  // The root refers to itself only weakly, so that it does not keep itself alive.
  return weak_from_this().lock();
}

THierarchicalEnumeratorOptions TBaseHierarchicalEnumerator::ChildOptions() {
  // Every level of a walk shares one root pointer, so each level's vt_DirLevel is measured against
  // the same depth.
  return THierarchicalEnumeratorOptions{fOptions.Flags, RootEnumerator()};
}

std::string TBaseHierarchicalEnumerator::IncludePathDelimiter(const std::string& pPath) {
  // Either kind of separator counts as already present. An empty path becomes the bare platform
  // delimiter.
  if (!pPath.empty() && (pPath.back() == '\\' || pPath.back() == '/')) return pPath;
  return pPath + platform::kPathDelimiter;
}

std::uint64_t TBaseHierarchicalEnumerator::GetDepth(const std::string& pPath,
                                                    const std::string& pDelimiter) {
  // The bare UNC prefix and its wildcard form stand for the network root, which has depth 0.
  if (pPath == "\\\\" || pPath == "\\\\*") return 0;
  // Only the first character of pDelimiter is used. An empty pDelimiter means the platform
  // delimiter.
  const char delimiter = pDelimiter.empty() ? platform::kPathDelimiter : pDelimiter[0];
  std::string path = pPath;
  // Long-path prefixes are stripped: "\\?\UNC\srv\share" becomes "\\srv\share", and "\\?\C:\x"
  // becomes "C:\x".
  if (starts_with_ci(path, "\\\\?\\UNC\\"))
    path = "\\\\" + path.substr(8);
  else if (path.rfind("\\\\?\\", 0) == 0)
    path = path.substr(4);
  // Wildcards become plain characters, so a mask like "*.txt" counts as one ordinary name level.
  for (char& c : path)
    if (c == '*' || c == '?') c = '_';

  bool gdrive = false;
  if (THierarchicalEnumeratorFactory::LooksLikeURL(path)) {
    gdrive = starts_with_ci(path, "gdrive:");
    std::size_t start = path.find(':') + 1;
    if (path.compare(start, 2, "//") == 0) {
      std::size_t slash = path.find('/', start + 2);
      path = slash == std::string::npos ? std::string() : path.substr(slash);
    } else {
      path = path.substr(start);
    }
    while (!path.empty() && (path[0] == '/' || path[0] == delimiter)) path.erase(0, 1);
  } else if (path.rfind("\\\\", 0) == 0) {
    // A UNC path counts its server and share: with '\', "\\srv\share\dir" becomes "srv\share\dir",
    // depth 3.
    path = path.substr(2);
  } else {
    std::string d(1, delimiter);
    // Only relative paths, or paths with "." or ".." segments, are canonicalised, since that may
    // read the current folder.
    if (!is_rooted(path) || path.find(d + "." + d) != std::string::npos ||
        path.find(d + ".." + d) != std::string::npos)
      path = make_canonical(path, delimiter);
    // The drive is not a level: "C:\a\b" gives "a\b", depth 2, and "C:\" gives depth 0.
    if (is_drive_path(path)) {
      path = path.substr(2);
    }
    if (!path.empty() && (path[0] == delimiter || path[0] == '/' || path[0] == '\\'))
      path.erase(0, 1);
  }
  // One trailing delimiter is ignored, so "a\b\" is also depth 2.
  if (!path.empty() && path.back() == delimiter) path.pop_back();
  if (path.empty()) return 0;
  std::uint64_t depth = 1;
  for (char c : path)
    if (c == delimiter) ++depth;
  // Paths under "gdrive:" count one level fewer. For example, "gdrive:a/b" with '/' gives "a/b",
  // depth 2, which becomes 1.
  if (gdrive && depth > 0) --depth;
  return depth;
}

std::int64_t TBaseHierarchicalEnumerator::CompressionRate(std::int64_t pAllocated,
                                                          std::int64_t pSize) {
  // Non-positive inputs give kNullValue. This includes a zero size, so there is never a division
  // by zero.
  if (pAllocated <= 0 || pSize <= 0) return kNullValue;
  double r = static_cast<double>(pAllocated) / static_cast<double>(pSize);
  // When the allocation equals or exceeds the size, nothing was saved, and the result is null
  // rather than 0 or negative.
  if (r >= 1.0) return kNullValue;
  // The result is the share saved, in parts per million. For allocated 250 and size 1000, r is
  // 0.25, so the result is 1000000 - 250000 = 750000, shown as "75.0 %".
  return 1000000 - static_cast<std::int64_t>(std::nearbyint(r * 1000000.0));
}

std::string TBaseHierarchicalEnumerator::ExtractExtension(const std::string& pName) {
  // The last dot counts only if no separator follows it, so "dir.x/file" has no extension.
  // ".bashrc" yields ".bashrc", and "file." yields ".".
  std::size_t dot = pName.rfind('.');
  if (dot == std::string::npos) return {};
  if (pName.find_first_of("/\\", dot) != std::string::npos) return {};
  std::string ext = pName.substr(dot);
  // Extensions of 34 or more characters, dot included, are treated as none.
  if (ext.size() > 33) return {};
  return ext;
}

// The own columns must never collide with view types, so GetPlainValue can route by IsViewType
// alone.
static_assert(!IsViewType(CompressionStateColumn) && !IsViewType(CapabilityFlagsColumn) &&
              !IsViewType(CurrentTimeColumn) && !IsViewType(ReparsePointTagColumn));

std::int64_t TBaseHierarchicalEnumerator::GetPlainValue(const TShellColumnId& pViewType) {
  // The own columns are asked for every row: they are told apart first.
  if (!IsViewType(pViewType)) {
    // The compression state is 2 for a compressed item and 1 otherwise. An own column not matched
    // here, such as ReparsePointTagColumn, falls through to GetMetaDataValue.
    if (pViewType == CompressionStateColumn)
      return (GetAttributes() & kFileAttributeCompressed) ? 2 : 1;
    if (pViewType == CapabilityFlagsColumn) return static_cast<std::int64_t>(GetCapabilityFlags());
    // The current time is split into whole seconds and the nanosecond remainder for
    // TQorFileTime::FromUnix, and its raw value is returned.
    if (pViewType == CurrentTimeColumn) {
      auto now = std::chrono::system_clock::now().time_since_epoch();
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
      return static_cast<std::int64_t>(
          TQorFileTime::FromUnix(ns / 1000000000, static_cast<std::uint32_t>(ns % 1000000000))
              .fValue);
    }
  } else {
    switch (ViewType(pViewType)) {
      case TViewType::vt_Size:
        return GetSize();
      case TViewType::vt_Allocated:
        return GetAllocated();
      // A file counts itself: Files 1 and Folders 0. A folder gives kNullValue for both.
      case TViewType::vt_Files:
        return IsFolder() ? kNullValue : 1;
      case TViewType::vt_Folders:
        return IsFolder() ? kNullValue : 0;
      case TViewType::vt_LastChange:
        return static_cast<std::int64_t>(GetLastChangeDate().fValue);
      case TViewType::vt_LastAccess: {
        std::uint64_t access = GetLastAccessDate().fValue;
        std::uint64_t change = GetLastChangeDate().fValue;
        // An access date earlier than the change date is lifted to the change date, and a zero
        // access date stays zero. For example, access 100 and change 200 give 200.
        return static_cast<std::int64_t>(access > 0 && access < change ? change : access);
      }
      case TViewType::vt_CreationDate:
        return static_cast<std::int64_t>(GetCreationDate().fValue);
      case TViewType::vt_Attributes:
        return static_cast<std::int64_t>(GetAttributes());
      case TViewType::vt_CompressionRate:
        return CompressionRate(GetAllocated(), GetSize());
      case TViewType::vt_DirLevel: {
        // Suppose a root lists C:\a, so its items are absolute level 2. An item listed from C:\a\b
        // is level 3, so its relative level is 3 - 2 + 1 = 2, while the root's own items are level
        // 1.
        std::int64_t own = GetPlainValue(FromViewType(TViewType::vt_DirLevelAbsolute));
        auto root = RootEnumerator();
        std::int64_t root_depth = own;
        // When this object is the root, or the root is null, root_depth equals own, which yields
        // 1.
        if (root && root.get() != static_cast<IHierarchicalEnumerator*>(this))
          root_depth = root->GetPlainValue(FromViewType(TViewType::vt_DirLevelAbsolute));
        return own - root_depth + 1;
      }
      case TViewType::vt_Hardlinks:
      case TViewType::vt_VersionCount:
        return 1;
      case TViewType::vt_PathLength:
        // Length is counted in UTF-16 units, so a character outside the basic plane counts as 2.
        return static_cast<std::int64_t>(Utf16Length(GetFullPath()));
      case TViewType::vt_DirLevelAbsolute:
        // The depth of the containing folder is computed once from the vt_DisplayPathWithoutName
        // text, then reused. Items of "C:\a\b" get 2 + 1 = 3.
        if (!fParentPathDepth)
          fParentPathDepth =
              GetDepth(GetFormattedString(FromViewType(TViewType::vt_DisplayPathWithoutName)),
                       GetPathDelimiter());
        return static_cast<std::int64_t>(*fParentPathDepth + 1);
      case TViewType::vt_NameLength:
        return static_cast<std::int64_t>(Utf16Length(GetObjectName()));
      default:
        break;
    }
  }
  // Any other column is read through GetMetaData and converted, with kNullValue as the default.
  return GetMetaDataValue(pViewType).ToInt64(kNullValue);
}

std::string TBaseHierarchicalEnumerator::GetFormattedString(const TShellColumnId& pViewType) {
  // Columns that are not view types get the base answer, which is empty text.
  if (!IsViewType(pViewType)) return TBaseVariantMetaDataProvider::GetFormattedString(pViewType);
  switch (ViewType(pViewType)) {
    case TViewType::vt_Name:
      return GetObjectName();
    case TViewType::vt_DisplayPath:
    case TViewType::vt_FullPath:
      return GetFullPath();
    // An empty file time formats as "" rather than as a zero date.
    case TViewType::vt_LastChange:
      return FormatFileTimeDefault(GetLastChangeDate());
    case TViewType::vt_LastAccess:
      return FormatFileTimeDefault(GetLastAccessDate());
    case TViewType::vt_CreationDate:
      return FormatFileTimeDefault(GetCreationDate());
    case TViewType::vt_Owner:
      return GetOwner();
    case TViewType::vt_Attributes:
      return AttributesToLetters(GetAttributes());
    case TViewType::vt_FileType:
      // Folders never consult the resolver. Files are named by their extension through the cached
      // lookup.
      if (IsFolder()) return "Folder";
      return file_type_name(GetFormattedString(FromViewType(TViewType::vt_Extension)));
    case TViewType::vt_Extension:
      return ExtractExtension(GetObjectName());
    case TViewType::vt_DisplayPathWithoutName:
    case TViewType::vt_PathWithoutName:
      return GetEnumeratedPath();
    case TViewType::vt_CompressionRate: {
      // The value goes through GetPlainValue, so overrides of size or allocation apply. A value of
      // 750000 prints as "75.0 %".
      std::int64_t v = GetPlainValue(pViewType);
      if (v == kNullValue) return {};
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.1f %%", static_cast<double>(v) / 1000000.0 * 100.0);
      return buf;
    }
    case TViewType::vt_DirLevel:
      return std::to_string(GetPlainValue(pViewType));
    case TViewType::vt_PathLength:
      return std::to_string(Utf16Length(GetFullPath()));
    case TViewType::vt_NameWithoutExtension: {
      std::string name = GetObjectName();
      // Only the last extension is removed: "archive.tar.gz" gives "archive.tar", and ".bashrc"
      // gives "".
      std::size_t dot = name.rfind('.');
      return dot == std::string::npos ? name : name.substr(0, dot);
    }
    case TViewType::vt_ProtocolPrefix:
      // Classes without a prefix show empty text here instead of failing the whole row.
      try {
        return ProtocolPrefix();
      } catch (const ENotImplemented&) {
        return {};
      }
    case TViewType::vt_PathDelimiter:
      return GetPathDelimiter();
    default:
      return TBaseVariantMetaDataProvider::GetFormattedString(pViewType);
  }
}

std::size_t Utf16Length(const std::string& pText) { return sysutils::Utf16Length(pText); }

}  // namespace qor::enumerators
