#include "platform/gui/TextShape.h"

#include <QFontMetricsF>

#include "platform/gui/GuiInternals.h"

namespace qrv {

void TextShape::DrawAt(Graphics& g, double x, double y) const {
  if (text.empty()) return;
  const QFont font = gui::ResolveFont(textFont, textSize, bold);
  const QString shown = gui::Q(text);
  const double width = QFontMetricsF(font).horizontalAdvance(shown);
  auto& impl = g.impl();
  const QColor colour = impl.isMask ? QColor(qGray(fillColor.red, fillColor.green, fillColor.blue),
                                             qGray(fillColor.red, fillColor.green, fillColor.blue),
                                             qGray(fillColor.red, fillColor.green, fillColor.blue))
                                    : gui::ToQColor(fillColor);
  impl.Placed(x, y, Rotation(), Scale(), [&] {
    impl.Paint([&](QPainter& p) {
      p.setFont(font);
      p.setPen(colour);
      p.drawText(QPointF(-width / 2, 0), shown);
    });
  });
}

}  // namespace qrv
