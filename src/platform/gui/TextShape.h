#pragma once

#include <string>

#include "platform/gui/Color.h"
#include "platform/gui/Object2D.h"

namespace qrv {

// A line of text centred horizontally on the shape's point, with its baseline there. Only the
// text's first part is laid out (ShownText::Head with TextBound's bound of a line).
class TextShape : public Object2D {
public:
  std::string text;
  std::string textFont = "System";
  double textSize = 0;
  bool bold = false;
  Color fillColor = Color::Black();

  void DrawAt(Graphics& g, double x, double y) const override;
};

}  // namespace qrv
