#pragma once

#include <string>

namespace qrv {

// What the picture button and the switch measure of their caption, on a 320 by 60 scratch
// picture in the caption's font: its width, its height when wrapped one pixel wider than that,
// and the baseline that centres it vertically in a control of the given height.
struct CaptionMetrics {
  int width = 0;
  int height = 0;
  int baseline = 0;

  static CaptionMetrics Measure(const std::string& text, const std::string& font, double size, bool bold,
                                int controlHeight);
};

}  // namespace qrv
