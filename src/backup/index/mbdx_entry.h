#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qrv {

// One 26-byte entry of "Manifest.mbdx": the SHA-1 that names a file's data file, where the
// file's record lies in "Manifest.mbdb" (counted after that file's 6-byte header), and its mode.
struct mbdx_entry {
  static constexpr std::size_t kSize = 26;

  char nameBytes[20] = {};
  std::int32_t offset = 0;
  std::int16_t mode = 0;

  // The 20 bytes of the digest.
  std::string name() const { return std::string(nameBytes, sizeof nameBytes); }
  // Fills the entry from up to 26 bytes as they stand (missing bytes stay zero); big-endian
  // data (littleEndian false) then has its numbers swapped into host order.
  void StringValue(bool littleEndian, std::string_view bytes);
  // Reverses the byte order of offset and mode.
  void EndianSwap();
};

}  // namespace qrv
