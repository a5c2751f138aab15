#pragma once

#include <cstdint>

namespace qrv {

// An RGB colour with an alpha channel (255 opaque), as the framework's &cRRGGBB values.
struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;

  static constexpr Color RGB(int r, int g, int b) {
    return Color{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
                 255};
  }
  // From 0xRRGGBB.
  static constexpr Color FromHex(std::uint32_t rgb) {
    return RGB(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
               static_cast<int>(rgb & 0xFF));
  }
  static constexpr Color Black() { return RGB(0, 0, 0); }
  static constexpr Color White() { return RGB(255, 255, 255); }

  friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace qrv
