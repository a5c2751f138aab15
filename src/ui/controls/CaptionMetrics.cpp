/*
 * Measures a caption by laying it out on a throwaway picture.
 */
#include "ui/controls/CaptionMetrics.h"

#include "platform/gui/Graphics.h"
#include "platform/gui/Picture.h"

namespace qrv {

CaptionMetrics CaptionMetrics::Measure(const std::string& text, const std::string& font, double size,
                                       bool bold, int controlHeight) {
  Picture scratch(320, 60, 32);
  Graphics& g = scratch.Graphics();
  g.SetTextFont(font);
  g.SetTextSize(size);
  g.SetBold(bold);
  CaptionMetrics m;
  m.width = static_cast<int>(g.StringWidth(text));
  // The cast drops the fraction: 57.8 becomes 57, and wrapping at 58 still holds the line.
  m.height = static_cast<int>(g.StringHeight(text, m.width + 1));
  // Control height 31 and text height 15 give 15.5 + 7.5 - 2 = 21.
  m.baseline = static_cast<int>(controlHeight / 2.0 + m.height / 2.0 - 2);
  return m;
}

}  // namespace qrv
