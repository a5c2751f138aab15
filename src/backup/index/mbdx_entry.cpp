#include "backup/index/mbdx_entry.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qrv {

void mbdx_entry::StringValue(bool littleEndian, std::string_view bytes) {
  unsigned char raw[kSize] = {};
  std::memcpy(raw, bytes.data(), std::min(bytes.size(), kSize));
  std::memcpy(nameBytes, raw, 20);
  // The bytes are taken as they lie, as a structure in the file's order would hold them.
  std::uint32_t rawOffset = 0;
  std::uint16_t rawMode = 0;
  std::memcpy(&rawOffset, raw + 20, 4);
  std::memcpy(&rawMode, raw + 24, 2);
  offset = static_cast<std::int32_t>(rawOffset);
  mode = static_cast<std::int16_t>(rawMode);
  const bool hostLittle = std::endian::native == std::endian::little;
  if (littleEndian != hostLittle) {
    EndianSwap();
  }
}

void mbdx_entry::EndianSwap() {
  const auto o = static_cast<std::uint32_t>(offset);
  offset = static_cast<std::int32_t>(((o & 0xFFu) << 24) | ((o & 0xFF00u) << 8) | ((o >> 8) & 0xFF00u) |
                                     (o >> 24));
  const auto m = static_cast<std::uint16_t>(mode);
  mode = static_cast<std::int16_t>(static_cast<std::uint16_t>((m << 8) | (m >> 8)));
}

}  // namespace qrv
