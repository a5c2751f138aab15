/*
 * Paints the fill, then the border over it, in a box centred on the origin inside Placed; on a
 * mask both colours become greys.
 */
#include "platform/gui/RoundRectShape.h"

#include <QPainterPath>
#include <algorithm>

#include "platform/gui/GuiInternals.h"

namespace qrv {

void RoundRectShape::DrawAt(Graphics& g, double x, double y) const {
  if (width <= 0 || height <= 0) return;
  auto& impl = g.impl();
  auto colour = [&](Color c, double percent) {
    QColor q = impl.isMask ? QColor(qGray(c.red, c.green, c.blue), qGray(c.red, c.green, c.blue),
                                    qGray(c.red, c.green, c.blue))
                           : gui::ToQColor(c);
    q.setAlphaF(static_cast<float>(std::clamp(percent, 0.0, 100.0) / 100.0));
    return q;
  };
  const QRectF box(-width / 2, -height / 2, width, height);
  // Qt wants radii, hence the halves; a cornerWidth of 30 on a width of 20 is capped to 20, giving
  // rx 10.
  const double rx = std::min(cornerWidth, width) / 2;
  const double ry = std::min(cornerHeight, height) / 2;
  impl.Placed(x, y, Rotation(), Scale(), [&] {
    impl.Paint([&](QPainter& p) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(colour(fillColor, fill));
      p.drawRoundedRect(box, rx, ry);
      if (borderWidth > 0) {
        QPen pen(colour(borderColor, borderOpacity));
        pen.setWidthF(borderWidth);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A pen straddles its path, so the path moves in by half the border to keep the outer edge
        // on the box: width 4 insets by 2 and radius 10 becomes 8.
        const double inset = borderWidth / 2;
        p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), std::max(0.0, rx - inset),
                          std::max(0.0, ry - inset));
      }
    });
  });
}

}  // namespace qrv
