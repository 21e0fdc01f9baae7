#include "properties/text_decoding.hpp"

namespace qor::properties {

namespace {

std::uint32_t u16(std::span<const std::uint8_t> p, std::size_t pos) {
  return static_cast<std::uint32_t>(p[pos] | (p[pos + 1] << 8));
}

// Windows-1252 0x80..0x9F; 0 where the page defines no character.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

}  // namespace

void AppendUtf8(std::string& pOut, std::uint32_t c) {
  if (c < 0x80) {
    pOut += static_cast<char>(c);
  } else if (c < 0x800) {
    pOut += static_cast<char>(0xC0 | (c >> 6));
    pOut += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    pOut += static_cast<char>(0xE0 | (c >> 12));
    pOut += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    pOut += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    pOut += static_cast<char>(0xF0 | (c >> 18));
    pOut += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    pOut += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    pOut += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Utf16Text(std::span<const std::uint8_t> p, std::size_t& pPos, std::size_t pEnd) {
  std::string out;
  while (pPos + 2 <= pEnd) {
    std::uint32_t c = u16(p, pPos);
    pPos += 2;
    if (c == 0) return out;
    if (c >= 0xD800 && c < 0xDC00 && pPos + 2 <= pEnd) {
      std::uint32_t low = u16(p, pPos);
      if (low >= 0xDC00 && low < 0xE000) {
        pPos += 2;
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      } else {
        c = 0xFFFD;
      }
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  pPos = pEnd;
  return out;
}

std::string CodePageText(std::span<const std::uint8_t> pBytes, std::uint32_t pCodePage) {
  std::string out;
  const bool utf8 = pCodePage == 65001;
  const bool latin = pCodePage == 1252 || pCodePage == 28591;
  for (std::uint8_t b : pBytes) {
    if (b == 0) break;
    if (b < 0x80 || utf8) {
      out += static_cast<char>(b);
    } else if (!latin) {
      AppendUtf8(out, 0xFFFD);
    } else if (b < 0xA0 && pCodePage == 1252) {
      std::uint32_t c = kCp1252High[b - 0x80];
      AppendUtf8(out, c ? c : 0xFFFD);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

}  // namespace qor::properties
