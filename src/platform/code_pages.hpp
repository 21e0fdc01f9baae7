#pragma once
// Text in the multi-byte Windows code pages (Japanese, Chinese, Korean) that the system
// converts: iconv on POSIX, MultiByteToWideChar on Windows.
#include <cstdint>
#include <span>
#include <string>

namespace qor::platform {

// pBytes in code page pCodePage (932, 936, 949, 950, their Mac and EUC forms, 54936) as
// UTF-8 in pText; bytes the page does not define become U+FFFD. False when the system
// cannot convert that page.
bool multi_byte_to_utf8(std::span<const std::uint8_t> pBytes, std::uint32_t pCodePage,
                        std::string& pText);

}  // namespace qor::platform
