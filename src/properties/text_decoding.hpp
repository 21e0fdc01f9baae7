#pragma once
// Text of the binary formats the property readers parse, decoded to UTF-8.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qor::properties {

// UTF-16LE code units [pPos, pEnd) up to the first NUL, as UTF-8; pPos moves past the NUL
// (or to pEnd). Unpaired surrogates become U+FFFD. pEnd must not exceed pBytes.size().
std::string Utf16Text(std::span<const std::uint8_t> pBytes, std::size_t& pPos, std::size_t pEnd);

// Text in Windows code page pCodePage up to the first NUL, as UTF-8: 65001 is UTF-8, the
// single-byte Windows, Mac, DOS, KOI8 and ISO pages by table, the Japanese, Chinese and
// Korean ones through the system; bytes of a page known to neither are taken as Latin-1.
std::string CodePageText(std::span<const std::uint8_t> pBytes, std::uint32_t pCodePage);

}  // namespace qor::properties
