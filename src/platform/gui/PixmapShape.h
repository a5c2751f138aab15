#pragma once

#include "platform/gui/Object2D.h"
#include "platform/gui/Picture.h"

namespace qrv {

// A picture drawn centred on the shape's point, with its mask, scaled and turned about it.
// Fill is the opacity in percent (100 opaque).
class PixmapShape : public Object2D {
public:
  explicit PixmapShape(PicturePtr picture) : picture_(std::move(picture)) {}
  const PicturePtr& Image() const { return picture_; }
  double Fill() const { return fill_; }
  void SetFill(double percent) { fill_ = percent; }

  void DrawAt(Graphics& g, double x, double y) const override;

private:
  PicturePtr picture_;
  double fill_ = 100;
};

}  // namespace qrv
