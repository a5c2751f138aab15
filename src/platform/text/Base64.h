#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qrv {

// Standard Base64 (RFC 4648 alphabet, "=" padding) of any bytes. The text is cut into lines of
// `lineLength` characters joined by EndOfLine(), with no line ending after the last line; a
// lineLength of 0 or less gives one line. Empty input gives "".
std::string EncodeBase64(std::string_view bytes, std::int64_t lineLength = 76);

// The same Base64 in the form a property list's data value has in its document: lines of 76
// characters, each ended by a line feed (the last one too; empty input gives one line feed).
// Written into `text` in one pass, reusing its buffer, for readers that encode many values.
void EncodeBase64Lines(std::string_view bytes, std::string& text);

// The bytes of a Base64 text. Line breaks, blanks and tabs may stand anywhere and are ignored,
// and so is every other character outside the alphabet. Padding is optional; the first "="
// ends the data. A final group of a single character (six bits, less than a byte) is dropped.
std::string DecodeBase64(std::string_view text);

}  // namespace qrv
