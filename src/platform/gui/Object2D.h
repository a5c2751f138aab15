#pragma once

#include "platform/runtime/Object.h"

namespace qrv {

class Graphics;

// A vector shape: drawn by Graphics::DrawObject at its X, Y (offset by where it is drawn),
// turned by Rotation (radians, clockwise on screen) and sized by Scale about that point.
class Object2D : public Object {
public:
  double X() const { return x_; }
  void SetX(double x) { x_ = x; }
  double Y() const { return y_; }
  void SetY(double y) { y_ = y; }
  double Rotation() const { return rotation_; }
  void SetRotation(double radians) { rotation_ = radians; }
  double Scale() const { return scale_; }
  void SetScale(double scale) { scale_ = scale; }

  // Draws the shape with its reference point at x, y of the surface.
  virtual void DrawAt(Graphics& g, double x, double y) const = 0;

private:
  double x_ = 0;
  double y_ = 0;
  double rotation_ = 0;
  double scale_ = 1;
};

}  // namespace qrv
