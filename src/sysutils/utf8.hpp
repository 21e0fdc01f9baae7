#pragma once
// UTF-8 out of code points and UTF-16 code units, for the binary formats and names the
// readers decode themselves, and the check of UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qor::sysutils {

inline void AppendUtf8(std::string& pOut, std::uint32_t pCode) {
  if (pCode < 0x80) {
    pOut += static_cast<char>(pCode);
  } else if (pCode < 0x800) {
    pOut += static_cast<char>(0xC0 | (pCode >> 6));
    pOut += static_cast<char>(0x80 | (pCode & 0x3F));
  } else if (pCode < 0x10000) {
    pOut += static_cast<char>(0xE0 | (pCode >> 12));
    pOut += static_cast<char>(0x80 | ((pCode >> 6) & 0x3F));
    pOut += static_cast<char>(0x80 | (pCode & 0x3F));
  } else {
    pOut += static_cast<char>(0xF0 | (pCode >> 18));
    pOut += static_cast<char>(0x80 | ((pCode >> 12) & 0x3F));
    pOut += static_cast<char>(0x80 | ((pCode >> 6) & 0x3F));
    pOut += static_cast<char>(0x80 | (pCode & 0x3F));
  }
}

// The length of the well-formed UTF-8 sequence at pText[pPos] as Unicode defines it (no
// overlong forms, no surrogates, nothing beyond U+10FFFF); 0 when none starts there.
inline std::size_t Utf8SequenceLength(std::string_view pText, std::size_t pPos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(pText[pPos + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || pPos + length > pText.size()) return 0;
  // The second byte's range rules out the overlong forms, surrogates and values too high.
  unsigned char low = 0x80, high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

inline bool IsValidUtf8(std::string_view pText) {
  for (std::size_t i = 0; i < pText.size();) {
    const std::size_t length = Utf8SequenceLength(pText, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// UTF-16 code units of the text; a byte that starts no well-formed sequence counts as one.
inline std::size_t Utf16Length(std::string_view pText) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < pText.size();) {
    const std::size_t length = Utf8SequenceLength(pText, i);
    units += length == 4 ? 2 : 1;
    i += length == 0 ? 1 : length;
  }
  return units;
}

// Surrogate pairs are joined; an unpaired surrogate becomes U+FFFD.
inline std::string Utf16ToUtf8(std::span<const std::uint16_t> pUnits) {
  std::string out;
  for (std::size_t i = 0; i < pUnits.size(); ++i) {
    std::uint32_t c = pUnits[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < pUnits.size() && pUnits[i + 1] >= 0xDC00 &&
        pUnits[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (pUnits[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace qor::sysutils
