#pragma once
// Small text helpers of the row loop: quoting, trimming and encoding of one cell. They
// append into the caller's row buffer so that a row costs no allocation once the buffer
// has grown to the longest row.
#include <cstdint>
#include <string>
#include <string_view>

namespace qor::listing {

inline constexpr char kTabSeparator = '\t';

// Appends one cell. With a separator other than TAB a text cell is wrapped in double
// quotes and an embedded double quote is doubled, so that any CSV reader gets the value
// back; a non-text cell is written bare. With the TAB separator only a cell holding a
// tab, CR, LF or double quote is quoted (same doubling), every other cell is bare.
void AppendCell(std::string& pRow, std::string_view pText, bool pTextCell, char pSeparator);

// Appends a signed 64-bit number in decimal.
void AppendInt64(std::string& pRow, std::int64_t pValue);

// The text of a fix column: characters 0..32, 127 and U+00A0 removed from both ends.
std::string_view TrimFixColumnText(std::string_view pText);

// Removes the embedding marks U+202A..U+202D from both ends, then, when the text holds no
// right-to-left mark (U+200F), the left-to-right mark (U+200E) from both ends.
std::string_view TrimDirectionMarks(std::string_view pText);

// Percent-encoding of a database cell: bytes below 0x21 or above 0x7E and the characters
// " # % ' < > become "%XX" (upper-case hex); other bytes stay.
void AppendUrlEncoded(std::string& pOut, std::string_view pText);

}  // namespace qor::listing
