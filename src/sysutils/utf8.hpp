#pragma once
// UTF-8 out of code points and UTF-16 code units, for the binary formats and names the
// readers decode themselves.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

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
