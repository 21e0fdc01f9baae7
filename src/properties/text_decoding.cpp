#include "properties/text_decoding.hpp"

#include <vector>

#include "sysutils/utf8.hpp"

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

std::string Utf16Text(std::span<const std::uint8_t> p, std::size_t& pPos, std::size_t pEnd) {
  std::vector<std::uint16_t> units;
  for (; pPos + 2 <= pEnd; pPos += 2) {
    const auto unit = static_cast<std::uint16_t>(u16(p, pPos));
    if (unit == 0) {
      pPos += 2;
      return sysutils::Utf16ToUtf8(units);
    }
    units.push_back(unit);
  }
  pPos = pEnd;
  return sysutils::Utf16ToUtf8(units);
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
      sysutils::AppendUtf8(out, 0xFFFD);
    } else if (b < 0xA0 && pCodePage == 1252) {
      std::uint32_t c = kCp1252High[b - 0x80];
      sysutils::AppendUtf8(out, c ? c : 0xFFFD);
    } else {
      sysutils::AppendUtf8(out, b);
    }
  }
  return out;
}

}  // namespace qor::properties
