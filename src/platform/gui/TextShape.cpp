/*
 * Draws a caption by measuring its shortened text first and then painting it inside Placed, which
 * receives the shape's point, rotation and scale.
 */
#include "platform/gui/TextShape.h"

#include <QFontMetricsF>

#include "platform/gui/GuiInternals.h"
#include "platform/gui/ShownText.h"
#include "platform/text/TextBound.h"

namespace qrv {

void TextShape::DrawAt(Graphics& g, double x, double y) const {
  if (text.empty()) return;
  const QFont font = gui::ResolveFont(textFont, textSize, bold);
  // A caption stays on one line: only a line's first part of it is laid out.
  const QString shown = gui::Q(ShownText::Head(text, TextBound::kLine));
  const double width = QFontMetricsF(font).horizontalAdvance(shown);
  auto& impl = g.impl();
  // When isMask is set, the fill colour is reduced to its grey level: pure red (255, 0, 0) becomes
  // 87 in all three channels.
  const QColor colour = impl.isMask ? QColor(qGray(fillColor.red, fillColor.green, fillColor.blue),
                                             qGray(fillColor.red, fillColor.green, fillColor.blue),
                                             qGray(fillColor.red, fillColor.green, fillColor.blue))
                                    : gui::ToQColor(fillColor);
  impl.Placed(x, y, Rotation(), Scale(), [&] {
    impl.Paint([&](QPainter& p) {
      p.setFont(font);
      p.setPen(colour);
      // Half the width to the left centres the text: one 80 wide starts at -40.
      p.drawText(QPointF(-width / 2, 0), shown);
    });
  });
}

}  // namespace qrv
