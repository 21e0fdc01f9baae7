#include "properties/text_decoding.hpp"

#include <vector>

#include "platform/code_pages.hpp"
#include "sysutils/utf8.hpp"

namespace qor::properties {

namespace {

constexpr std::uint32_t kCodePageUtf8 = 65001;

std::uint32_t u16(std::span<const std::uint8_t> p, std::size_t pos) {
  return static_cast<std::uint32_t>(p[pos] | (p[pos + 1] << 8));
}

struct TCodePageTable {
  std::uint32_t fCodePage;
  std::uint16_t fHigh[128];  // the characters of 0x80..0xFF; 0 where the page has none
};

constexpr TCodePageTable kCodePages[] = {
#include "properties/code_page_tables.inc"
};

const TCodePageTable* table_of(std::uint32_t pCodePage) {
  for (const auto& table : kCodePages)
    if (table.fCodePage == pCodePage) return &table;
  return nullptr;
}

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
  std::size_t length = 0;
  while (length < pBytes.size() && pBytes[length] != 0) ++length;
  pBytes = pBytes.first(length);
  std::string out;
  if (pCodePage == kCodePageUtf8) {
    out.assign(pBytes.begin(), pBytes.end());
    return out;
  }
  const TCodePageTable* table = table_of(pCodePage);
  // Pages of more than one byte per character go to the system; a page neither knows keeps
  // its bytes as Latin-1, which loses nothing of ASCII and shows the rest.
  if (!table && platform::multi_byte_to_utf8(pBytes, pCodePage, out)) return out;
  for (std::uint8_t b : pBytes) {
    if (b < 0x80 || !table) {
      sysutils::AppendUtf8(out, b);
    } else {
      const std::uint32_t c = table->fHigh[b - 0x80];
      sysutils::AppendUtf8(out, c ? c : 0xFFFD);
    }
  }
  return out;
}

}  // namespace qor::properties
