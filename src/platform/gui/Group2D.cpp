/*
 * Keeps shapes in an ordered list and draws them as one, turned and scaled together.
 */
#include "platform/gui/Group2D.h"

#include "platform/gui/Graphics.h"
#include "platform/gui/GuiInternals.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

void Group2D::Append(std::shared_ptr<Object2D> shape) {
  // DrawAt dereferences each entry unchecked, so a null must stop here.
  if (!shape) throw NilObjectException("No shape to append");
  shapes_.push_back(std::move(shape));
}

std::shared_ptr<Object2D> Group2D::Item(int index) const {
  if (index < 0 || index >= Count()) throw OutOfBoundsException("No shape at that index");
  return shapes_[static_cast<std::size_t>(index)];
}

void Group2D::Remove(int index) {
  if (index < 0 || index >= Count()) throw OutOfBoundsException("No shape at that index");
  // Later shapes move down one: after Remove(0), the former Item(1) is Item(0).
  shapes_.erase(shapes_.begin() + index);
}

void Group2D::DrawAt(Graphics& g, double x, double y) const {
  g.impl().Placed(x, y, Rotation(), Scale(), [&] {
    // Later shapes paint over earlier ones.
    for (const auto& shape : shapes_) shape->DrawAt(g, shape->X(), shape->Y());
  });
}

}  // namespace qrv
