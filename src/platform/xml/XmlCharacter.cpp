#include "platform/xml/XmlCharacter.h"

namespace qrv {

bool XmlCanHold(std::string_view character) {
  if (character.empty()) return false;
  const auto lead = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) {
    return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r';
  }
  // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
  return !(character.size() == 3 && lead == 0xEF && static_cast<unsigned char>(character[1]) == 0xBF &&
           static_cast<unsigned char>(character[2]) >= 0xBE);
}

}  // namespace qrv
