#include "platform/gui/PixmapShape.h"

#include <algorithm>

#include "platform/gui/GuiInternals.h"

namespace qrv {

void PixmapShape::DrawAt(Graphics& g, double x, double y) const {
  if (!picture_) return;
  const QImage source = gui::Composite(*picture_);
  const double opacity = std::clamp(fill_, 0.0, 100.0) / 100.0;
  auto& impl = g.impl();
  const bool mask = impl.isMask;
  impl.Placed(x, y, Rotation(), Scale(), [&] {
    impl.Paint([&](QPainter& p) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.setOpacity(opacity);
      const QPointF topLeft(-source.width() / 2.0, -source.height() / 2.0);
      p.drawImage(topLeft, mask ? source.convertToFormat(QImage::Format_Grayscale8) : source);
    });
  });
}

}  // namespace qrv
