#pragma once

#include <string_view>

namespace qrv {

// Whether XML 1.0 can hold the character that `character` spells: one well-formed UTF-8 sequence
// (as Utf8SequenceLength measures it). Every character can be held but the control characters
// other than tab, line feed and carriage return, and U+FFFE and U+FFFF; surrogates are no
// well-formed UTF-8 and never get here. An empty view holds no character: false.
bool XmlCanHold(std::string_view character);

}  // namespace qrv
