/*
 * Formats a TGuid as braced upper-case hex text and parses that text back into its fields.
 */
#include "columns/shell_column_id.hpp"

#include <cctype>
#include <cstdio>

namespace qor::metadata {

std::string TGuid::to_string() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(Data1), Data2, Data3, Data4[0], Data4[1], Data4[2], Data4[3],
                Data4[4], Data4[5], Data4[6], Data4[7]);
  return buf;
}

bool TGuid::try_parse(const std::string& pText, TGuid& pGuid) {
  std::string t = pText;
  // Braces are removed only as a pair around exactly 36 characters; a single stray brace leaves a
  // 37-character string that the next length check rejects.
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
  if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return false;
  std::string hex;
  for (char c : t) {
    if (c == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    hex += c;
  }
  // With the dashes removed, the 32 hex digits give Data1 from offset 0, Data2 from 8, Data3 from
  // 12 and each Data4 byte from two digits starting at 16.
  auto field = [&](size_t pos, size_t len) { return std::stoull(hex.substr(pos, len), nullptr, 16); };
  pGuid.Data1 = static_cast<std::uint32_t>(field(0, 8));
  pGuid.Data2 = static_cast<std::uint16_t>(field(8, 4));
  pGuid.Data3 = static_cast<std::uint16_t>(field(12, 4));
  for (int i = 0; i < 8; ++i) pGuid.Data4[i] = static_cast<std::uint8_t>(field(16 + 2 * i, 2));
  return true;
}

}  // namespace qor::metadata
