/*
 * Reads at most the first 16 bytes of a file and compares them with known signatures at fixed
 * offsets. A file that cannot be opened gives an empty head, which matches no signature, so both
 * questions answer false.
 */
#include "platform/gui/MediaSniffer.h"

#include <array>
#include <cstring>
#include <fstream>
#include <string_view>

namespace qrv::gui {

namespace {

// The first bytes of a regular, readable file; empty otherwise.
std::string Head(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::array<char, 16> buffer{};
  in.read(buffer.data(), buffer.size());
  return std::string(buffer.data(), static_cast<std::size_t>(in.gcount()));
}

// The size is checked first because substr throws for an offset past the end; "ftyp" at 4 needs at
// least 8 bytes.
bool At(std::string_view head, std::size_t offset, std::string_view magic) {
  return head.size() >= offset + magic.size() && head.substr(offset, magic.size()) == magic;
}

bool SoundHead(std::string_view h) {
  const auto b0 = h.size() > 0 ? static_cast<unsigned char>(h[0]) : 0u;
  const auto b1 = h.size() > 1 ? static_cast<unsigned char>(h[1]) : 0u;
  // The mask tests the top three bits of the second byte: FF FB passes, FF D8 does not.
  return (At(h, 0, "RIFF") && At(h, 8, "WAVE")) ||
         (At(h, 0, "FORM") && (At(h, 8, "AIFF") || At(h, 8, "AIFC"))) || At(h, 0, "ID3") ||
         (b0 == 0xFF && (b1 & 0xE0) == 0xE0) ||  // an MPEG audio or ADTS frame
         At(h, 0, "#!AMR") || At(h, 0, "OggS") || At(h, 0, "fLaC") || At(h, 0, "caff") || At(h, 4, "ftyp");
}

bool MovieHead(std::string_view h) {
  // The explicit length 4 keeps the leading zero bytes, at which a plain literal would end.
  return At(h, 4, "ftyp") || At(h, 4, "moov") || At(h, 4, "mdat") || At(h, 4, "wide") || At(h, 4, "free") ||
         (At(h, 0, "RIFF") && At(h, 8, "AVI ")) || At(h, 0, std::string_view("\x00\x00\x01\xBA", 4)) ||
         At(h, 0, std::string_view("\x00\x00\x01\xB3", 4)) || At(h, 0, "\x1A\x45\xDF\xA3");
}

}  // namespace

bool MediaSniffer::IsSound(const std::string& path) { return SoundHead(Head(path)); }

bool MediaSniffer::IsMovie(const std::string& path) {
  const std::string head = Head(path);
  return SoundHead(head) || MovieHead(head);
}

}  // namespace qrv::gui
