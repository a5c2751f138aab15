/*
 * Turns bytes into Base64 text and back. Both encoders share EncodeGroups, which hands out one
 * character at a time, so each decides for itself how lines are cut. Decoding uses a table derived
 * from the same alphabet and gathers six bits per character until a byte is complete.
 */
#include "platform/text/Base64.h"

#include <array>
#include <cstddef>

#include "platform/text/Strings.h"

namespace qrv {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> MakeDecodeTable() {
  std::array<signed char, 256> table{};
  // -1 marks a byte outside the alphabet; 0 cannot, since it is the value of 'A'.
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  }
  return table;
}

constexpr std::array<signed char, 256> kDecode = MakeDecodeTable();

// Encodes `bytes`, handing each character of the text to `put` in order.
template <typename Put>
void EncodeGroups(std::string_view bytes, Put&& put) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, read back as four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22,
    // 5, 46, or "TWFu".
    const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    put(kAlphabet[(v >> 18) & 0x3F]);
    put(kAlphabet[(v >> 12) & 0x3F]);
    put(kAlphabet[(v >> 6) & 0x3F]);
    put(kAlphabet[v & 0x3F]);
  }
  // One or two bytes are left over, with zero bits filling the last index: "M" gives "TQ==" and
  // "Ma" gives "TWE=".
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t v = std::uint32_t{in[i]} << 16;
    if (rest == 2) v |= std::uint32_t{in[i + 1]} << 8;
    put(kAlphabet[(v >> 18) & 0x3F]);
    put(kAlphabet[(v >> 12) & 0x3F]);
    put(rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=');
    put('=');
  }
}

std::size_t EncodedSize(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

}  // namespace

std::string EncodeBase64(std::string_view bytes, std::int64_t lineLength) {
  std::string encoded;
  encoded.reserve(EncodedSize(bytes.size()));
  EncodeGroups(bytes, [&](char c) { encoded += c; });
  if (lineLength <= 0 || encoded.size() <= static_cast<std::size_t>(lineLength)) return encoded;

  const auto width = static_cast<std::size_t>(lineLength);
  const std::string eol = EndOfLine();
  std::string out;
  out.reserve(encoded.size() + (encoded.size() / width + 1) * eol.size());
  for (std::size_t pos = 0; pos < encoded.size(); pos += width) {
    if (pos > 0) out += eol;
    out.append(encoded, pos, width);
  }
  return out;
}

// The bytes must not be a view of text itself, whose buffer is resized before they are read.
void EncodeBase64Lines(std::string_view bytes, std::string& text) {
  constexpr std::size_t kLine = 76;
  const std::size_t encoded = EncodedSize(bytes.size());
  // Room for one line feed per started line, as the lambda writes through a bare pointer: 80
  // characters need 80 + 2.
  text.resize(encoded + (encoded + kLine - 1) / kLine + (encoded == 0 ? 1 : 0));
  char* out = text.data();
  std::size_t column = 0;
  EncodeGroups(bytes, [&](char c) {
    *out++ = c;
    if (++column == kLine) {
      *out++ = '\n';
      column = 0;
    }
  });
  // A full last line already got its line feed in the lambda.
  if (column != 0 || encoded == 0) *out++ = '\n';
  text.resize(static_cast<std::size_t>(out - text.data()));
}

std::string DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const signed char v = kDecode[static_cast<unsigned char>(c)];
    if (v < 0) continue;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    // At most 6 bits are left over between characters, so acc cannot lose unread ones. After "TW"
    // it holds 12 bits: the upper 8 give 0x4D and 4 wait for the next character.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace qrv
