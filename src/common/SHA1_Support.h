#pragma once

#include <string>
#include <string_view>

namespace qrv::SHA1_Support {

// The bytes as hexadecimal text, two lower-case digits per byte in input order ("001aff").
// With `blanks`, one blank separates the digits of consecutive bytes ("00 1a ff"), none trails.
// The empty input gives the empty text either way.
std::string Hexify(std::string_view bytes, bool blanks);

}  // namespace qrv::SHA1_Support
