#pragma once

#include "platform/gui/Color.h"
#include "platform/gui/Object2D.h"

namespace qrv {

// A rounded rectangle centred on the shape's point: filled with fillColor at fill percent
// opacity and outlined borderWidth wide in borderColor at borderOpacity percent.
class RoundRectShape : public Object2D {
public:
  double width = 0;
  double height = 0;
  double cornerWidth = 0;
  double cornerHeight = 0;
  Color fillColor = Color::White();
  double fill = 100;
  Color borderColor = Color::Black();
  double borderOpacity = 100;
  double borderWidth = 1;

  void DrawAt(Graphics& g, double x, double y) const override;
};

}  // namespace qrv
