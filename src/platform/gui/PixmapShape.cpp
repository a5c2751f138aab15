#include "platform/gui/PixmapShape.h"

#include <algorithm>

#include "platform/gui/GuiInternals.h"

namespace qrv {

void PixmapShape::DrawAt(Graphics& g, double x, double y) const {
  if (!picture_) return;
  auto& impl = g.impl();
  // Into a mask the picture goes as greys, its transparent parts leaving the mask as it was.
  const QImage source = impl.isMask ? gui::CompositeGrey(*picture_) : gui::Composite(*picture_);
  const double opacity = std::clamp(fill_, 0.0, 100.0) / 100.0;
  impl.Placed(x, y, Rotation(), Scale(), [&] {
    impl.Paint([&](QPainter& p) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.setOpacity(opacity);
      const QPointF topLeft(-source.width() / 2.0, -source.height() / 2.0);
      p.drawImage(topLeft, source);
    });
  });
}

}  // namespace qrv
