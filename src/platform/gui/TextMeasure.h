#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace qrv {

// Text widths from the real fonts, for code that measures text without a window of its own:
// the width of a text drawn in a font at a size (in pixels; 0 is the interface font's size), as
// the Graphics of a new 320 by 60 pixel, 32-bit picture measures it. The font "System" (or "")
// is the desktop's interface font. Starts the toolkit when nothing has yet.
class TextMeasure {
public:
  using Function = std::function<double(std::string_view text, std::string_view font, std::int64_t size)>;

  static double Width(std::string_view text, std::string_view font, std::int64_t size);
  // Width as a function, for the services that take the measurement as a hook.
  static Function AsFunction();
};

}  // namespace qrv
