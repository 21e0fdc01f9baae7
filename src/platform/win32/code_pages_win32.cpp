/*
 * Converts bytes in a given Windows code page to UTF-8 by way of UTF-16. MultiByteToWideChar is
 * called once to size the buffer and once to fill it, and win32::to_utf8 then converts the result.
 */
#include "platform/code_pages.hpp"

#include "platform/win32/wide_text.hpp"

namespace qor::platform {

bool multi_byte_to_utf8(std::span<const std::uint8_t> pBytes, std::uint32_t pCodePage,
                        std::string& pText) {
  // pText is cleared first, so it is empty on every false return. An unknown code page fails even
  // for empty input, because that check comes before the empty test.
  pText.clear();
  if (!IsValidCodePage(pCodePage)) return false;
  if (pBytes.empty()) return true;
  const char* bytes = reinterpret_cast<const char*>(pBytes.data());
  const int size = static_cast<int>(pBytes.size());
  const int n = MultiByteToWideChar(pCodePage, 0, bytes, size, nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(pCodePage, 0, bytes, size, wide.data(), n);
  pText = win32::to_utf8(wide);
  return true;
}

}  // namespace qor::platform
