/*
 * Appends cell text to the caller's row buffer or returns a view into the given text. Quoting
 * depends on the separator. Blanks and Unicode direction marks are trimmed by matching their raw
 * UTF-8 bytes. Percent-encoding escapes bytes one at a time.
 */
#include "listing/cell_text.hpp"

#include <charconv>

namespace qor::listing {

namespace {

bool needs_quotes_with_tab(std::string_view pText) {
  return pText.find_first_of("\t\r\n\"") != std::string_view::npos;
}

void append_quoted(std::string& pRow, std::string_view pText) {
  pRow += '"';
  for (;;) {
    auto quote = pText.find('"');
    if (quote == std::string_view::npos) break;
    // Each quote is copied and then written once more: a"b becomes "a""b".
    pRow.append(pText.data(), quote + 1);
    pRow += '"';
    pText.remove_prefix(quote + 1);
  }
  pRow += pText;
  pRow += '"';
}

// A three-byte UTF-8 sequence E2 80 xx at the given position.
bool is_mark_at(std::string_view pText, std::size_t pPos, unsigned char pLow, unsigned char pHigh) {
  if (pPos + 3 > pText.size()) return false;
  auto b0 = static_cast<unsigned char>(pText[pPos]);
  auto b1 = static_cast<unsigned char>(pText[pPos + 1]);
  auto b2 = static_cast<unsigned char>(pText[pPos + 2]);
  return b0 == 0xE2 && b1 == 0x80 && b2 >= pLow && b2 <= pHigh;
}

std::string_view trim_marks(std::string_view pText, unsigned char pLow, unsigned char pHigh) {
  while (is_mark_at(pText, 0, pLow, pHigh)) pText.remove_prefix(3);
  // The size check keeps pText.size() - 3 from wrapping around below zero.
  while (pText.size() >= 3 && is_mark_at(pText, pText.size() - 3, pLow, pHigh))
    pText.remove_suffix(3);
  return pText;
}

}  // namespace

void AppendCell(std::string& pRow, std::string_view pText, bool pTextCell, char pSeparator) {
  bool quote = pSeparator == kTabSeparator ? needs_quotes_with_tab(pText) : pTextCell;
  if (quote)
    append_quoted(pRow, pText);
  else
    pRow += pText;
}

void AppendInt64(std::string& pRow, std::int64_t pValue) {
  char buf[24];
  // Any int64 needs at most 20 characters with its sign, so 24 bytes always suffice and the error
  // code is not needed.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, pValue);
  pRow.append(buf, end);
}

std::string_view TrimFixColumnText(std::string_view pText) {
  auto blank_at_front = [](std::string_view t) -> std::size_t {
    auto c = static_cast<unsigned char>(t[0]);
    // Bytes 0..32 and 127 are one-byte blanks; U+00A0 is the two bytes C2 A0 and is removed as a
    // pair.
    if (c <= 32 || c == 127) return 1;
    if (c == 0xC2 && t.size() >= 2 && static_cast<unsigned char>(t[1]) == 0xA0) return 2;
    return 0;
  };
  auto blank_at_back = [](std::string_view t) -> std::size_t {
    auto c = static_cast<unsigned char>(t.back());
    if (c <= 32 || c == 127) return 1;
    // From the back, the trailing A0 is checked first, then its lead byte C2 one position before
    // it.
    if (c == 0xA0 && t.size() >= 2 && static_cast<unsigned char>(t[t.size() - 2]) == 0xC2) return 2;
    return 0;
  };
  while (!pText.empty()) {
    auto n = blank_at_front(pText);
    if (n == 0) break;
    pText.remove_prefix(n);
  }
  while (!pText.empty()) {
    auto n = blank_at_back(pText);
    if (n == 0) break;
    pText.remove_suffix(n);
  }
  return pText;
}

std::string_view TrimDirectionMarks(std::string_view pText) {
  pText = trim_marks(pText, 0xAA, 0xAD);  // U+202A..U+202D
  bool has_rtl_mark = false;
  // Every byte position is scanned, so a right-to-left mark anywhere in the text keeps the
  // left-to-right marks at its ends; without one, E2 80 8E "abc" becomes "abc".
  for (std::size_t i = 0; i + 3 <= pText.size() && !has_rtl_mark; ++i)
    has_rtl_mark = is_mark_at(pText, i, 0x8F, 0x8F);         // U+200F
  if (!has_rtl_mark) pText = trim_marks(pText, 0x8E, 0x8E);  // U+200E
  return pText;
}

void AppendUrlEncoded(std::string& pOut, std::string_view pText) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : pText) {
    auto c = static_cast<unsigned char>(ch);
    bool escape = c < 0x21 || c > 0x7E || c == '"' || c == '#' || c == '%' || c == '\'' ||
                  c == '<' || c == '>';
    if (escape) {
      pOut += '%';
      // High nibble first, then low: a space, 0x20, becomes "%20".
      pOut += kHex[c >> 4];
      pOut += kHex[c & 0xF];
    } else {
      pOut += ch;
    }
  }
}

}  // namespace qor::listing
