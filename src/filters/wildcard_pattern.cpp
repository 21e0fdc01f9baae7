/*
 * Turns a wildcard pattern text into either a literal test (contains, starts with, ends with) or a
 * compiled TWildcardMatcher, and applies it to the text the base class selects. SetPattern runs
 * the base SetPattern, which calls UpdateMembers to derive fConvertedPattern and fMatcherKind;
 * CompileMatcher then builds the matchers from those two. "%date%" and environment strings are
 * expanded in the converted text.
 */
#include "filters/wildcard_pattern.hpp"

#include <cctype>

#include "sysutils/exceptions.hpp"
#include "sysutils/date_utils.hpp"
#include "sysutils/system.hpp"

namespace qor::filters {

using metadata::FromViewType;
using metadata::TViewType;

namespace {

bool has_wildcard(std::string_view pText) {
  return pText.find_first_of("*?") != std::string_view::npos;
}

bool ends_with_ci(std::string_view pText, std::string_view pSuffix) {
  if (pText.size() < pSuffix.size()) return false;
  for (std::size_t k = 0; k < pSuffix.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(pText[pText.size() - pSuffix.size() + k])) !=
        std::tolower(static_cast<unsigned char>(pSuffix[k])))
      return false;
  return true;
}

std::string replace_date_placeholder(std::string pText) {
  static constexpr std::string_view kDate = "%date%";
  std::string today;
  // The placeholder is found ignoring case; today's date is formatted once and reused for each
  // occurrence, and scanning resumes behind the inserted text so that text is not searched again.
  for (std::size_t pos = 0; pos + kDate.size() <= pText.size();) {
    bool found = true;
    for (std::size_t k = 0; k < kDate.size() && found; ++k)
      found = std::tolower(static_cast<unsigned char>(pText[pos + k])) == kDate[k];
    if (!found) {
      ++pos;
      continue;
    }
    if (today.empty())
      today = sysutils::TDateUtils::DateTimeToString(
          sysutils::FileTimeToLocalDateTime(sysutils::FileTimeNow()),
          sysutils::TDateFormat::dfDate);
    pText.replace(pos, kDate.size(), today);
    pos += today.size();
  }
  return pText;
}

std::string expand(const std::string& pText) {
  return sysutils::TSystem::ExpandEnvironmentStrings(replace_date_placeholder(pText));
}

}  // namespace

TWildcardPattern::TWildcardPattern(const std::string& pPattern, TPatternType pPatternType)
    : TWildcardPattern(pPattern, GuessTarget(pPattern), pPatternType) {}

TWildcardPattern::TWildcardPattern(const std::string& pPattern,
                                   const metadata::TShellColumnId& pPatternTarget,
                                   TPatternType pPatternType) {
  fPatternTarget = pPatternTarget;
  fPatternType = pPatternType;
  SetPattern(pPattern);
}

bool TWildcardPattern::MatchesAll() const {
  return !fActive || (fPatternType == ptyInclude && fPattern == "*");
}

void TWildcardPattern::SetPattern(const std::string& pPattern) {
  TCustomPattern::SetPattern(pPattern);
  // "*.*" means "has an extension": the extra ".*" keeps the matcher's optional trailing
  // extension from turning it into "everything".
  if (ends_with_ci(fConvertedPattern, "*.*")) fConvertedPattern += ".*";
  CompileMatcher();
}

void TWildcardPattern::UpdateMembers() {
  fMatcherKind = TMatcherKind::mkWildcard;
  fEndsWithNoExtensionPattern = false;
  const std::string& text = fPattern;

  // A pattern ending in "*." asks for names without an extension; it is kept as written and
  // handled in MatchesString.
  if (text.ends_with("*.")) {
    fEndsWithNoExtensionPattern = true;
    fConvertedPattern = text;
    return;
  }
  // A text in double quotes loses them and gets no implied "*", so quoted abc matches only the
  // whole text abc, ignoring case.
  if (text.size() >= 3 && text.front() == '"' && text.back() == '"') {
    fConvertedPattern = text.substr(1, text.size() - 2);
    return;
  }
  // A text made only of blanks is wrapped in "*" in fPattern itself, so it finds those blanks
  // anywhere.
  if (text.find_first_not_of(' ') == std::string::npos) fPattern = "*" + text + "*";

  if (fPatternTarget == FromViewType(TViewType::vt_DisplayPath)) {
    // A display path gets a trailing "*" unless it already holds a wildcard or ends in ";", and a
    // leading one unless it is rooted or starts with ";": "logs/old" becomes "*logs/old*",
    // "/data/logs" becomes "/data/logs*".
    std::string converted = expand(fPattern);
    if (!converted.starts_with('*') && !converted.starts_with('?')) {
      if (!converted.ends_with(';') && !has_wildcard(converted)) converted += "*";
      if (!IsRootedPath(converted) && !converted.starts_with(';')) converted.insert(0, "*");
    }
    fConvertedPattern = std::move(converted);
  } else if (fPatternTarget == PatternTargetId(TPatternTarget::ptaFileType)) {
    fConvertedPattern = fPattern;
    return;
  } else {
    std::string converted = expand(fPattern);
    // The wildcard test looks at the text before expansion, so an expanded value holding "*" still
    // gets the implied stars.
    if (!has_wildcard(fPattern)) {
      if (!fPattern.starts_with(';')) converted.insert(0, "*");
      if (!fPattern.ends_with(';')) converted += "*";
    }
    fConvertedPattern = std::move(converted);
  }

  // A single literal framed by "*" needs no wildcard matcher.
  if (fConvertedPattern.find(';') != std::string::npos) return;
  std::string_view rest = fConvertedPattern;
  const bool leading = rest.starts_with('*');
  if (leading) rest.remove_prefix(1);
  const bool trailing = rest.ends_with('*');
  if (trailing) rest.remove_suffix(1);
  // For example "*report*" becomes mkContains with "report", "abc*" becomes mkStartsWith with
  // "abc", and "a*b" or any ";" list stays a wildcard mask.
  if (rest.empty() || has_wildcard(rest) || (!leading && !trailing)) return;
  fMatcherKind = leading && trailing ? TMatcherKind::mkContains
                 : leading           ? TMatcherKind::mkEndsWith
                                     : TMatcherKind::mkStartsWith;
  fConvertedPattern = std::string(rest);
}

void TWildcardPattern::CompileMatcher() {
  fFoldedLiteral.clear();
  fMatcher = TWildcardMatcher();
  fNoExtMatcher = TWildcardMatcher();
  // The literal kinds compare against the folded literal, so no matcher is compiled for them.
  if (fMatcherKind != TMatcherKind::mkWildcard) {
    fFoldedLiteral = FoldText(fConvertedPattern);
    return;
  }
  fMatcher = TWildcardMatcher(fConvertedPattern, true);
  // For "*." the second matcher uses "*", the mask without its final dot.
  if (fEndsWithNoExtensionPattern)
    fNoExtMatcher = TWildcardMatcher(
        std::string_view(fConvertedPattern).substr(0, fConvertedPattern.size() - 1), true);
}

bool TWildcardPattern::ApplyMatcher(std::string_view pText) const {
  switch (fMatcherKind) {
    case TMatcherKind::mkContains:
      return ContainsText(pText, fFoldedLiteral);
    case TMatcherKind::mkStartsWith:
      return StartsWithText(pText, fFoldedLiteral);
    case TMatcherKind::mkEndsWith:
      return EndsWithText(pText, fFoldedLiteral);
    case TMatcherKind::mkWildcard:
      break;
  }
  return fMatcher.Matches(pText);
}

bool TWildcardPattern::MatchesString(std::string_view pText) const {
  constexpr char kDelimiter = '/';
  // A text without a dot goes to the shortened mask; a text with a dot passes only when it holds a
  // "/" and its last component has no dot, and for a display path the shortened mask must also
  // match the whole text.
  if (fEndsWithNoExtensionPattern) {
    if (pText.find('.') == std::string_view::npos) return fNoExtMatcher.Matches(pText);
    const std::size_t slash = pText.rfind(kDelimiter);
    if (slash == std::string_view::npos) return false;
    if (fPatternTarget == FromViewType(TViewType::vt_DisplayPath) && !fNoExtMatcher.Matches(pText))
      return false;
    const std::string_view last = pText.substr(slash + 1);
    return !last.empty() && last.find('.') == std::string_view::npos;
  }
  if (ApplyMatcher(pText)) return true;
  // A path column's value ending in "/" gets a second try without it, so "/data/" can match a mask
  // written for "/data".
  return IsPathTarget(fPatternTarget) && pText.size() > 1 && pText.back() == kDelimiter &&
         ApplyMatcher(pText.substr(0, pText.size() - 1));
}

}  // namespace qor::filters
