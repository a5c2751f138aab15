/*
 * Measures text by setting font and size on a scratch picture's graphics, made anew for each call,
 * so no setting carries over to the next.
 */
#include "platform/gui/TextMeasure.h"

#include <string>

#include "platform/gui/Graphics.h"
#include "platform/gui/Picture.h"

namespace qrv {

double TextMeasure::Width(std::string_view text, std::string_view font, std::int64_t size) {
  Picture scratch(320, 60, 32);
  Graphics& g = scratch.Graphics();
  g.SetTextFont(std::string(font));
  g.SetTextSize(static_cast<double>(size));
  return g.StringWidth(std::string(text));
}

TextMeasure::Function TextMeasure::AsFunction() { return &TextMeasure::Width; }

}  // namespace qrv
