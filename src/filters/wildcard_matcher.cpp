/*
 * Compiles ";"-separated masks into case-folded code-point strings and matches UTF-8 text against
 * them, and provides literal contains, prefix and suffix tests against needles folded in advance.
 * NextCodePoint decodes one code point or yields 0xDC00 plus the byte for invalid input, and
 * FoldCase maps upper to lower case; the constructor, MatchMask and the literal tests all use
 * both. The text side is never folded up front: each character is decoded and folded as it is
 * compared.
 */
#include "filters/wildcard_matcher.hpp"

#include <algorithm>

#include "sysutils/utf8.hpp"

namespace qor::filters {

namespace {

// Mask tokens outside the Unicode range, so that no text character equals them.
constexpr char32_t kStar = 0x110000;
constexpr char32_t kAny = 0x110001;

void append_utf8(std::string& pOut, char32_t pCodePoint) {
  // NextCodePoint returns 0xDC80 to 0xDCFF only for undecodable bytes, since real surrogates are
  // rejected, so this range always maps back to one raw byte.
  if (pCodePoint >= 0xDC80 && pCodePoint <= 0xDCFF)
    pOut += static_cast<char>(pCodePoint - 0xDC00);  // a stray byte stays as it was
  else
    sysutils::AppendUtf8(pOut, pCodePoint);
}

// Compares pNeedle (already folded) with pText from pPos on; on success pPos is behind it.
bool folded_equal_at(std::string_view pText, std::size_t& pPos, std::string_view pNeedle) {
  std::size_t n = 0;
  while (n < pNeedle.size()) {
    if (pPos >= pText.size()) return false;
    const char a = pText[pPos], b = pNeedle[n];
    // Two ASCII bytes are compared without decoding; otherwise both sides are decoded, and only
    // the text side is folded because the needle already is.
    if (static_cast<unsigned char>(a) < 0x80 && static_cast<unsigned char>(b) < 0x80) {
      if (static_cast<char32_t>(TWildcardMatcher::FoldCase(static_cast<unsigned char>(a))) !=
          static_cast<unsigned char>(b))
        return false;
      ++pPos;
      ++n;
      continue;
    }
    const char32_t ca = TWildcardMatcher::FoldCase(TWildcardMatcher::NextCodePoint(pText, pPos));
    const char32_t cb = TWildcardMatcher::NextCodePoint(pNeedle, n);
    if (ca != cb) return false;
  }
  return true;
}

}  // namespace

char32_t TWildcardMatcher::FoldCase(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
  // Every mapping below keeps the UTF-8 length of the character, which the prefix and
  // suffix tests rely on.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  // In this block most pairs have the capital at the even value (0x100 folds to 0x101); in the two
  // listed ranges the capital is odd (0x139 folds to 0x13A). The listed exceptions stay unchanged.
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (c == 0x178) return 0xFF;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    return (c & 1) ? c : c + 1;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

char32_t TWildcardMatcher::NextCodePoint(std::string_view pText, std::size_t& pPos) {
  const auto lead = static_cast<unsigned char>(pText[pPos]);
  if (lead < 0x80) {
    ++pPos;
    return lead;
  }
  std::size_t length = 0;
  char32_t cp = 0;
  // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, so they are treated as
  // stray. For C3 A9, cp = 0x03 << 6 | 0x29 = 0xE9.
  if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  }
  // A truncated sequence or a bad lead byte consumes only that one byte, so decoding resumes at
  // the next byte.
  if (length == 0 || pPos + length > pText.size()) {
    ++pPos;
    return 0xDC00 + lead;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(pText[pPos + k]);
    if ((next & 0xC0) != 0x80) {
      ++pPos;
      return 0xDC00 + lead;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are stray bytes too.
  if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
      (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
    ++pPos;
    return 0xDC00 + lead;
  }
  pPos += length;
  return cp;
}

std::string FoldText(std::string_view pText) {
  // ASCII text (switch names, most patterns) folds byte by byte.
  if (std::all_of(pText.begin(), pText.end(), [](char c) { return (c & 0x80) == 0; })) {
    std::string out(pText);
    for (char& c : out)
      c = static_cast<char>(TWildcardMatcher::FoldCase(static_cast<unsigned char>(c)));
    return out;
  }
  // Otherwise each code point is folded and re-encoded; stray bytes come back unchanged.
  std::string out;
  out.reserve(pText.size());
  std::size_t pos = 0;
  while (pos < pText.size())
    append_utf8(out, TWildcardMatcher::FoldCase(TWildcardMatcher::NextCodePoint(pText, pos)));
  return out;
}

TWildcardMatcher::TWildcardMatcher(std::string_view pMask, bool pMultiple) {
  std::size_t pos = 0;
  TMask current;
  auto finish = [this, &current] {
    const auto& f = current.fFolded;
    // A mask ending in "." followed by "*" is flagged so that Matches also tries it without those
    // two tokens.
    current.fOptionalExtension = f.size() >= 2 && f[f.size() - 2] == U'.' && f.back() == kStar;
    fMasks.push_back(std::move(current));
    current = TMask{};
  };
  while (pos < pMask.size()) {
    const char32_t c = NextCodePoint(pMask, pos);
    if (c == U';' && pMultiple) {
      finish();
      continue;
    }
    current.fFolded += c == U'*' ? kStar : c == U'?' ? kAny : FoldCase(c);
  }
  // A trailing ";" opens no further mask.
  if (!current.fFolded.empty() || fMasks.empty() || !pMultiple || pMask.back() != ';') finish();
}

// Matching backtracks only to the last star: on a mismatch that "*" takes one more code point of
// text and matching resumes behind it. For "a*c" against "abxc", the star first takes nothing,
// fails at "b", then grows until the text's "c" meets the mask's "c".
bool TWildcardMatcher::MatchMask(std::u32string_view pMask, std::string_view pText) {
  std::size_t m = 0, t = 0;
  std::size_t star_m = std::u32string_view::npos, star_t = 0;
  while (t < pText.size()) {
    if (m < pMask.size() && pMask[m] == kStar) {
      star_m = ++m;
      star_t = t;
      continue;
    }
    std::size_t after = t;
    const auto byte = static_cast<unsigned char>(pText[t]);
    const char32_t c =
        byte < 0x80 ? (++after, FoldCase(byte)) : FoldCase(NextCodePoint(pText, after));
    if (m < pMask.size() && (pMask[m] == kAny || pMask[m] == c)) {
      ++m;
      t = after;
      continue;
    }
    if (star_m == std::u32string_view::npos) return false;
    // Let the last "*" take one more character and retry from there.
    NextCodePoint(pText, star_t);
    t = star_t;
    m = star_m;
  }
  while (m < pMask.size() && pMask[m] == kStar) ++m;
  return m == pMask.size();
}

bool TWildcardMatcher::Matches(std::string_view pText) const {
  for (const auto& mask : fMasks) {
    const std::u32string_view folded = mask.fFolded;
    if (MatchMask(folded, pText)) return true;
    // For "a.*" the second try uses "a", so "a" matches as well as "a.txt".
    if (mask.fOptionalExtension && MatchMask(folded.substr(0, folded.size() - 2), pText))
      return true;
  }
  return false;
}

bool ContainsText(std::string_view pText, std::string_view pFoldedNeedle) {
  // An empty needle is found in every text, even an empty one.
  if (pFoldedNeedle.empty()) return true;
  std::size_t start = 0;
  while (start < pText.size()) {
    std::size_t pos = start;
    if (folded_equal_at(pText, pos, pFoldedNeedle)) return true;
    // Each start is a code-point boundary, so a match never begins inside a multi-byte character.
    TWildcardMatcher::NextCodePoint(pText, start);
  }
  return false;
}

bool StartsWithText(std::string_view pText, std::string_view pFoldedNeedle) {
  std::size_t pos = 0;
  return folded_equal_at(pText, pos, pFoldedNeedle);
}

bool EndsWithText(std::string_view pText, std::string_view pFoldedNeedle) {
  // Folding keeps byte lengths, so the suffix has the needle's byte length.
  if (pText.size() < pFoldedNeedle.size()) return false;
  std::size_t pos = pText.size() - pFoldedNeedle.size();
  // The compared text must end exactly at the end of pText.
  return folded_equal_at(pText, pos, pFoldedNeedle) && pos == pText.size();
}

}  // namespace qor::filters
