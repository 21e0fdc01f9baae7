#pragma once
// Names from the file system may hold any byte: in a message or a log line a control
// character would forge lines or drive the terminal, so it is shown escaped.
#include <string>
#include <string_view>

namespace qor::sysutils {

// pText with each control character (below 0x20, and 0x7F) written as "\n", "\r", "\t" or
// "\xHH". With pKeepLineBreaks a CR LF pair stays as it is (a message's own line breaks).
inline std::string VisibleText(std::string_view pText, bool pKeepLineBreaks = false) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(pText.size());
  for (std::size_t i = 0; i < pText.size(); ++i) {
    const auto c = static_cast<unsigned char>(pText[i]);
    if (c >= 0x20 && c != 0x7F) {
      out += static_cast<char>(c);
    } else if (pKeepLineBreaks && c == '\r' && i + 1 < pText.size() && pText[i + 1] == '\n') {
      out += "\r\n";
      ++i;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace qor::sysutils
