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

// Single-byte text in Windows code page pCodePage up to the first NUL, as UTF-8: 65001 is
// taken as UTF-8, 1252 and 28591 (Latin-1) are decoded; of any other page only ASCII is
// kept (other bytes become U+FFFD).
std::string CodePageText(std::span<const std::uint8_t> pBytes, std::uint32_t pCodePage);

}  // namespace qor::properties
