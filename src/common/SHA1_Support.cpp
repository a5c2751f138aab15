#include "common/SHA1_Support.h"

#include <array>
#include <cstddef>

namespace qrv::SHA1_Support {

namespace {

// Two lower-case digits for every byte value, at offset 2v. Built by the compiler, so no caller
// can ever see it half made.
constexpr std::array<char, 512> MakeHexTable() {
  constexpr char kDigits[] = "0123456789abcdef";
  std::array<char, 512> table{};
  for (std::size_t v = 0; v < 256; ++v) {
    table[2 * v] = kDigits[v >> 4];
    table[2 * v + 1] = kDigits[v & 0x0F];
  }
  return table;
}

constexpr std::array<char, 512> kHexTable = MakeHexTable();

}  // namespace

std::string Hexify(std::string_view bytes, bool blanks) {
  if (bytes.empty()) {
    return {};
  }
  const std::size_t n = bytes.size();
  const std::size_t stride = blanks ? 3 : 2;
  std::string out(blanks ? 3 * n - 1 : 2 * n, ' ');
  for (std::size_t i = 0; i < n; ++i) {
    const auto value = static_cast<unsigned char>(bytes[i]);
    out[stride * i] = kHexTable[2 * value];
    out[stride * i + 1] = kHexTable[2 * value + 1];
  }
  return out;
}

}  // namespace qrv::SHA1_Support
