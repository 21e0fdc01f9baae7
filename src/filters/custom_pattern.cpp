/*
 * Holds the text, target, type and active flag shared by the search patterns and decides which
 * text a pattern is tested against. Matches applies the active flag and the exclude inversion,
 * MatchTarget picks the item column or the part of a bare path that the target names, and the
 * subclass's MatchesString does the comparison. SetPattern stores the text and then lets the
 * subclass recompute its derived state through UpdateMembers. Paths are split at "/".
 */
#include "filters/custom_pattern.hpp"

#include <cctype>
#include <typeinfo>

#include "sysutils/exceptions.hpp"
#include "columns/pattern_target.hpp"
#include "platform/path_kind.hpp"
#include "sysutils/command_line.hpp"

namespace qor::filters {

using metadata::FromViewType;
using metadata::PatternTargetId;
using metadata::TPatternTarget;
using metadata::TShellColumnId;
using metadata::TViewType;

namespace {

constexpr char kDelimiter = '/';

// A lone "/" is kept, so the root is not reduced to an empty string; "/a/b//" becomes "/a/b".
std::string_view without_trailing_delimiters(std::string_view pPath) {
  while (pPath.size() > 1 && pPath.back() == kDelimiter) pPath.remove_suffix(1);
  return pPath;
}

// For "/a/b/" this gives "b"; for "/" it gives an empty string.
std::string_view last_component(std::string_view pPath) {
  pPath = without_trailing_delimiters(pPath);
  const std::size_t slash = pPath.rfind(kDelimiter);
  return slash == std::string_view::npos ? pPath : pPath.substr(slash + 1);
}

bool is_target(const TShellColumnId& pId, TPatternTarget pTarget) {
  return pId == PatternTargetId(pTarget);
}

}  // namespace

TCustomPattern::TCustomPattern() { Reset(); }

void TCustomPattern::Reset() {
  fPattern.clear();
  fPatternTarget = PatternTargetId(TPatternTarget::ptaObjectName);
  fPatternType = ptyInclude;
  fActive = true;
}

TShellColumnId TCustomPattern::GuessTarget(std::string_view pPattern) {
  return pPattern.find_first_of("\\/") != std::string_view::npos
             ? FromViewType(TViewType::vt_DisplayPath)
             : PatternTargetId(TPatternTarget::ptaObjectName);
}

// A URL is "scheme:" with two or more letters or digits before the colon.
bool TCustomPattern::IsRootedPath(std::string_view pText) {
  if (pText.empty()) return false;
  if (pText[0] == '/' || pText.starts_with("\\\\")) return true;
  // One letter and a colon is a drive such as "C:"; the URL test below needs at least two
  // characters, so it never takes a drive.
  if (pText.size() >= 2 && std::isalpha(static_cast<unsigned char>(pText[0])) && pText[1] == ':')
    return true;
  if (pText.starts_with("Volume{")) {
    const std::size_t close = pText.find('}');
    // Rooted only when the closing brace comes exactly 36 characters after "Volume{"; a missing
    // brace gives npos and fails.
    return close == 7 + 36;
  }
  std::size_t k = 0;
  while (k < pText.size() && std::isalnum(static_cast<unsigned char>(pText[k]))) ++k;
  // For "http:x" k stops at 4 on the colon and the text counts as rooted; "ab" alone has no colon
  // and does not.
  return k >= 2 && k < pText.size() && pText[k] == ':';
}

bool TCustomPattern::IsPathTarget(const TShellColumnId& pTarget) {
  if (!metadata::IsViewType(pTarget)) return false;
  switch (metadata::ViewType(pTarget)) {
    case TViewType::vt_DisplayPath:
    case TViewType::vt_DisplayPathWithoutName:
    case TViewType::vt_FullPath:
    case TViewType::vt_PathWithoutName:
      return true;
    default:
      return false;
  }
}

void TCustomPattern::SetPattern(const std::string& pPattern) {
  if (pPattern.empty())
    throw EInvalidArgumentValue("pString", pPattern, " Empty patterns are not allowed!");
  fPattern = pPattern;
  UpdateMembers();
}

bool TCustomPattern::Equals(const IPatternPtr& pPattern, bool pConsiderActive) const {
  // The dynamic types must be the same class, so patterns of different kinds never compare equal
  // even with the same text.
  if (!pPattern || typeid(*pPattern) != typeid(*this)) return false;
  return sysutils::SameText(pPattern->GetPatternText(), fPattern) &&
         pPattern->GetPatternType() == fPatternType && pPattern->GetTarget() == fPatternTarget &&
         (!pConsiderActive || pPattern->GetActive() == fActive);
}

std::string TCustomPattern::ToString() const {
  // Text with a "*" is shown as written; otherwise the implied wildcards are added, e.g. "log" as
  // "*log*" and a rooted display path "/data" as "/data*".
  if (fPattern.find('*') != std::string::npos) return fPattern;
  if (fPatternTarget == FromViewType(TViewType::vt_DisplayPath) && IsRootedPath(fPattern))
    return fPattern + "*";
  return "*" + fPattern + "*";
}

// A null pItem means bare-path mode: names come from the last component of pPath and folder tests
// ask the file system; otherwise each text comes from the item's formatted columns. The lambdas
// fetch a text only when the chosen target needs it.
bool TCustomPattern::MatchTarget(const IPatternSubject* pItem, std::string_view pPath) const {
  const TShellColumnId& target = fPatternTarget;
  auto text_of = [&](const TShellColumnId& pColumn) -> std::string {
    return pItem->GetFormattedString(pColumn);
  };
  auto is_folder = [&] {
    return pItem ? pItem->IsFolder()
                 : platform::path_kind(std::string(pPath)) == platform::TPathKind::pkFolder;
  };
  auto name = [&]() -> std::string {
    return pItem ? text_of(FromViewType(TViewType::vt_Name)) : std::string(last_component(pPath));
  };
  auto full_path = [&]() -> std::string {
    return pItem ? text_of(FromViewType(TViewType::vt_FullPath)) : std::string(pPath);
  };

  if (is_target(target, TPatternTarget::ptaObjectName)) return MatchesString(name());
  if (is_target(target, TPatternTarget::ptaFileName)) return !is_folder() && MatchesString(name());
  if (is_target(target, TPatternTarget::ptaFolderName)) return is_folder() && MatchesString(name());
  // For "/a/b/c.txt" the last delimiter is at 4, the prefix "/a/b/" is passed on and its last
  // component "b" is matched; a path without a delimiter has no parent and fails.
  if (is_target(target, TPatternTarget::ptaParentFolderName)) {
    const std::string path_text = full_path();
    std::string_view path = without_trailing_delimiters(path_text);
    const std::size_t slash = path.rfind(kDelimiter);
    if (slash == std::string_view::npos) return false;
    return MatchesString(last_component(path.substr(0, slash + 1)));
  }
  if (is_target(target, TPatternTarget::ptaAnyParentFolderName)) {
    const std::string path_text = full_path();
    std::string_view path = without_trailing_delimiters(path_text);
    const std::size_t slash = path.rfind(kDelimiter);
    if (slash == std::string_view::npos) return false;
    std::string_view folders = path.substr(0, slash);
    while (!folders.empty()) {
      const std::size_t next = folders.find(kDelimiter);
      const std::string_view folder = folders.substr(0, next);
      // For "/a/b/c.txt" the folders "", "a" and "b" are visited in turn; empty parts and parts
      // holding a colon, such as a drive "C:", are skipped.
      if (!folder.empty() && folder.find(':') == std::string_view::npos && MatchesString(folder))
        return true;
      if (next == std::string_view::npos) break;
      folders.remove_prefix(next + 1);
    }
    return false;
  }
  if (is_target(target, TPatternTarget::ptaFullPath)) {
    return MatchesString(pItem ? text_of(target) : std::string(pPath));
  }
  if (is_target(target, TPatternTarget::ptaFileContent) ||
      is_target(target, TPatternTarget::ptaFileContentCaseInsensitive) ||
      is_target(target, TPatternTarget::ptaFileType))
    throw ENotImplemented();
  // Only the targets handled above work on a bare path; any other needs an item's columns.
  if (!pItem) throw EUnknownEnumException("Unknown pattern target for a path");
  // An owner pattern starting with "S-1-" is matched against the owner SID column instead of the
  // owner's display text.
  if (is_target(target, TPatternTarget::ptaOwner) && fPattern.rfind("S-1-", 0) == 0)
    return MatchesString(text_of(FromViewType(TViewType::vt_OwnerSID)));
  return MatchesString(text_of(target));
}

bool TCustomPattern::Matches(std::string_view pPath, bool pConsiderPatternType) const {
  // An inactive pattern passes everything, whatever its type.
  if (!fActive) return true;
  const bool result = MatchTarget(nullptr, pPath);
  return pConsiderPatternType && fPatternType == ptyExclude ? !result : result;
}

bool TCustomPattern::Matches(const IPatternSubject& pItem, bool pConsiderPatternType) const {
  if (!fActive) return true;
  const bool result = MatchTarget(&pItem, {});
  return pConsiderPatternType && fPatternType == ptyExclude ? !result : result;
}

}  // namespace qor::filters
