#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qrv {

// Standard Base64 (RFC 4648 alphabet, "=" padding) of any bytes. The text is cut into lines of
// `lineLength` characters joined by EndOfLine(), with no line ending after the last line; a
// lineLength of 0 or less gives one line. Empty input gives "".
std::string EncodeBase64(std::string_view bytes, std::int64_t lineLength = 76);

// The bytes of a Base64 text. Line breaks, blanks and tabs may stand anywhere and are ignored,
// and so is every other character outside the alphabet. Padding is optional; the first "="
// ends the data. A final group of a single character (six bits, less than a byte) is dropped.
std::string DecodeBase64(std::string_view text);

}  // namespace qrv
