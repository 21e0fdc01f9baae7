/*
 * Converts text in the multi-byte Windows code pages to UTF-8 through iconv, using a fixed table
 * of iconv names. Pages outside the table, or ones iconv cannot open, make the conversion report
 * false. Conversion runs in 1 KiB chunks appended to the output, and undecodable bytes become
 * U+FFFD one byte at a time.
 */
#include "platform/code_pages.hpp"

#include <iconv.h>

#include <cerrno>

namespace qor::platform {

namespace {

// The iconv names of the multi-byte Windows code pages.
const char* iconv_name(std::uint32_t pCodePage) {
  switch (pCodePage) {
    case 932:
      return "CP932";
    case 936:
      return "CP936";
    case 949:
      return "CP949";
    case 950:
      return "CP950";
    case 1361:
      return "JOHAB";
    case 10001:
      return "SHIFT_JIS";
    case 10002:
      return "BIG5";
    case 10003:
      return "EUC-KR";
    case 10008:
      return "EUC-CN";
    case 20932:
    case 51932:
      return "EUC-JP";
    case 20936:
    case 51936:
      return "EUC-CN";
    case 51949:
      return "EUC-KR";
    case 50220:
    case 50221:
    case 50222:
      return "ISO-2022-JP";
    case 54936:
      return "GB18030";
    default:
      return nullptr;
  }
}

}  // namespace

bool multi_byte_to_utf8(std::span<const std::uint8_t> pBytes, std::uint32_t pCodePage,
                        std::string& pText) {
  const char* name = iconv_name(pCodePage);
  // Single-byte pages are not in the table, so they also land here.
  if (!name) return false;
  iconv_t cd = iconv_open("UTF-8", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // An empty input yields an empty string and true.
  pText.clear();
  char* in = const_cast<char*>(reinterpret_cast<const char*>(pBytes.data()));
  std::size_t in_left = pBytes.size();
  char buffer[1024];
  while (in_left > 0) {
    char* out = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t done = iconv(cd, &in, &in_left, &out, &out_left);
    pText.append(buffer, static_cast<std::size_t>(out - buffer));
    // E2BIG only means the 1 KiB buffer filled; the loop resumes with an empty buffer, after the
    // bytes already produced have been appended.
    if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // A byte sequence the page does not define, or one cut off at the end: marked, skipped.
    pText += "\xEF\xBF\xBD";
    // Skipping exactly one byte and retrying resynchronises. For input A, bad byte, B, the result
    // is "A", U+FFFD, "B".
    ++in;
    --in_left;
  }
  iconv_close(cd);
  return true;
}

}  // namespace qor::platform
