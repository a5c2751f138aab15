#pragma once

#include <memory>
#include <vector>

#include "platform/gui/Object2D.h"

namespace qrv {

// Shapes drawn together, in the order appended, each at its own X, Y from the group's place.
class Group2D : public Object2D {
public:
  void Append(std::shared_ptr<Object2D> shape);
  int Count() const { return static_cast<int>(shapes_.size()); }
  // 0-based; OutOfBoundsException outside.
  std::shared_ptr<Object2D> Item(int index) const;
  void Remove(int index);

  void DrawAt(Graphics& g, double x, double y) const override;

private:
  std::vector<std::shared_ptr<Object2D>> shapes_;
};

}  // namespace qrv
