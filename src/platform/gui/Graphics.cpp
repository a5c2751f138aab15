/*
 * Draws shapes, pictures and text through Qt. A drawing call takes colour, font and pen sizes from
 * the Impl state, then hands a function to Impl::Paint, which runs it on a painter already open or
 * on a short-lived one over an image. Text is cut to a bound and its line breaks are unified
 * before layout; drawing and height measuring share Wrap, so both break lines alike. Clip gives a
 * second Graphics on the same surface with a shifted origin and a narrower area.
 */
#include "platform/gui/Graphics.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "platform/gui/GuiInternals.h"
#include "platform/gui/Object2D.h"
#include "platform/gui/Picture.h"
#include "platform/gui/ShownText.h"
#include "platform/text/TextBound.h"

namespace qrv {

namespace {

// Hard line breaks in any convention, as the layout engine wants them, of the text's first part
// that a surface lays out: of a line when it stays on one line and of a block otherwise.
QString LayoutText(const std::string& text, std::int64_t bound) {
  QString t = gui::Q(ShownText::Head(text, bound));
  // The pair goes first: taken singly, its two characters would make "a\r\nb" three lines instead
  // of two.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QChar('\r'), QChar('\n'));
  // QTextLayout breaks a line at the line separator, not at a plain newline.
  t.replace(QChar('\n'), QChar::LineSeparator);
  return t;
}

// The lines of the text wrapped at width (no wrapping when width <= 0), as layout lines.
struct Wrapped {
  // QTextLayout cannot be copied, so Wrap fills a Wrapped that its caller owns.
  QTextLayout layout;
  int lineCount = 0;
};

void Wrap(Wrapped& w, const std::string& text, const QFont& font, double width) {
  w.layout.setText(LayoutText(text, TextBound::kBlock));
  w.layout.setFont(font);
  QTextOption option;
  option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  w.layout.setTextOption(option);
  const QFontMetricsF fm(font);
  // The layout breaks a line whose last glyph reaches past its advance (as the "k" of a bold
  // "Back" does); text is measured by its advances (StringWidth), so what measures as fitting
  // must fit: the line may take the font's largest such overhang beyond the width.
  const double overhang = std::max(0.0, -fm.minRightBearing());
  w.layout.beginLayout();
  double y = 0;
  for (;;) {
    QTextLine line = w.layout.createLine();
    if (!line.isValid()) break;
    // Without a width set, the line runs on to the next separator or the end of the text.
    if (width > 0) line.setLineWidth(width + overhang);
    line.setPosition(QPointF(0, y));
    // Lines advance by the font's own spacing, whatever glyphs they hold, which is why
    // StringHeight can multiply the line count by that spacing.
    y += fm.lineSpacing();
    ++w.lineCount;
  }
  w.layout.endLayout();
}

// Fills what the painter draws next with the colour, smoothed and without an outline.
void SetSolidFill(QPainter& p, const QColor& c) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
}

}  // namespace

// The order matters: the clip is set after the move to the origin but before the transform, so it
// is read in this surface's coordinates and the transform does not move it. A painter already open
// gets its state back afterwards, so no setting made by fn leaks into later drawing. With neither
// a painter nor a usable image nothing is drawn, yet afterDraw still runs.
void Graphics::Impl::Paint(const std::function<void(QPainter&)>& fn) {
  auto setUp = [this](QPainter& p) {
    p.translate(origin);
    if (clip) p.setClipRect(*clip, Qt::IntersectClip);
    if (!transform.isIdentity()) p.setTransform(transform, true);
  };
  if (painter) {
    painter->save();
    setUp(*painter);
    fn(*painter);
    painter->restore();
  } else if (image && !image->isNull()) {
    QPainter p(image);
    setUp(p);
    fn(p);
  }
  if (afterDraw) afterDraw();
}

Graphics::Graphics(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Graphics::~Graphics() = default;

int Graphics::Width() const { return impl_->width; }
int Graphics::Height() const { return impl_->height; }
Color Graphics::ForeColor() const { return impl_->fore; }
void Graphics::SetForeColor(Color color) { impl_->fore = color; }
int Graphics::PenWidth() const { return impl_->penWidth; }
// Negative pen sizes become 0. With a 0 by 0 pen DrawRect leaves no mark, while DrawLine still
// draws 1 wide.
void Graphics::SetPenWidth(int width) { impl_->penWidth = std::max(0, width); }
int Graphics::PenHeight() const { return impl_->penHeight; }
void Graphics::SetPenHeight(int height) { impl_->penHeight = std::max(0, height); }
const std::string& Graphics::TextFont() const { return impl_->font; }
void Graphics::SetTextFont(const std::string& font) { impl_->font = font; }
double Graphics::TextSize() const { return impl_->size; }
void Graphics::SetTextSize(double size) { impl_->size = std::max(0.0, size); }
bool Graphics::Bold() const { return impl_->bold; }
void Graphics::SetBold(bool bold) { impl_->bold = bold; }
bool Graphics::Italic() const { return impl_->italic; }
void Graphics::SetItalic(bool italic) { impl_->italic = italic; }
bool Graphics::Underline() const { return impl_->underline; }
void Graphics::SetUnderline(bool underline) { impl_->underline = underline; }

void Graphics::FillRect(double x, double y, double w, double h) {
  if (w <= 0 || h <= 0) return;
  const QColor c = impl_->Pen();
  impl_->Paint([&](QPainter& p) { p.fillRect(QRectF(x, y, w, h), c); });
}

void Graphics::ClearRect(double x, double y, double w, double h) {
  if (w <= 0 || h <= 0) return;
  const bool transparent = impl_->clearsToTransparent;
  impl_->Paint([&](QPainter& p) {
    if (transparent) {
      // Clear mode zeroes colour and alpha alike; painting a transparent colour in the normal mode
      // would leave the pixels as they were.
      p.setCompositionMode(QPainter::CompositionMode_Clear);
      p.fillRect(QRectF(x, y, w, h), Qt::transparent);
    } else {
      p.fillRect(QRectF(x, y, w, h), Qt::white);
    }
  });
}

void Graphics::DrawRect(double x, double y, double w, double h) {
  if (w <= 0 || h <= 0) return;
  // At most half the size, so opposite sides meet in the middle instead of overlapping: a
  // rectangle 3 wide with a pen of 2 gets sides of 1.5.
  const double pw = std::min<double>(impl_->penWidth, w / 2);
  const double ph = std::min<double>(impl_->penHeight, h / 2);
  const QColor c = impl_->Pen();
  impl_->Paint([&](QPainter& p) {
    // Top and bottom take the full width, the sides only the height between them, so no corner is
    // painted twice. At 10 by 6 with a pen 2 wide and 1 high, the bars are 10 by 1 and the sides 2
    // by 4.
    p.fillRect(QRectF(x, y, w, ph), c);
    p.fillRect(QRectF(x, y + h - ph, w, ph), c);
    p.fillRect(QRectF(x, y + ph, pw, h - 2 * ph), c);
    p.fillRect(QRectF(x + w - pw, y + ph, pw, h - 2 * ph), c);
  });
}

void Graphics::FillRoundRect(double x, double y, double w, double h, double arcWidth, double arcHeight) {
  if (w <= 0 || h <= 0) return;
  const QColor c = impl_->Pen();
  impl_->Paint([&](QPainter& p) {
    SetSolidFill(p, c);
    // The arcs are whole corner diameters, Qt wants radii: an arc of 20 gives a radius of 10, or 6
    // when the rectangle is only 12 wide.
    p.drawRoundedRect(QRectF(x, y, w, h), std::min(arcWidth, w) / 2, std::min(arcHeight, h) / 2);
  });
}

void Graphics::DrawRoundRect(double x, double y, double w, double h, double arcWidth, double arcHeight) {
  if (w <= 0 || h <= 0) return;
  const double pw = std::min<double>(impl_->penWidth, w / 2);
  const double ph = std::min<double>(impl_->penHeight, h / 2);
  const QColor c = impl_->Pen();
  impl_->Paint([&](QPainter& p) {
    // The outline is the outer rounded rectangle less the inner one, so unequal pen sizes work.
    QPainterPath outer;
    outer.addRoundedRect(QRectF(x, y, w, h), std::min(arcWidth, w) / 2, std::min(arcHeight, h) / 2);
    QPainterPath inner;
    const double iw = w - 2 * pw;
    const double ih = h - 2 * ph;
    // When the pen leaves no room inside, the inner path stays empty and the whole shape is
    // filled.
    if (iw > 0 && ih > 0) {
      // The inner radius is the outer one less the pen, which keeps the band even round the
      // corner: arc 20 and pen 3 give 10 and 7, arc 4 and pen 3 give 2 and 0.
      inner.addRoundedRect(QRectF(x + pw, y + ph, iw, ih), std::max(0.0, std::min(arcWidth, w) / 2 - pw),
                           std::max(0.0, std::min(arcHeight, h) / 2 - ph));
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(outer.subtracted(inner), c);
  });
}

void Graphics::FillOval(double x, double y, double w, double h) {
  if (w <= 0 || h <= 0) return;
  const QColor c = impl_->Pen();
  impl_->Paint([&](QPainter& p) {
    SetSolidFill(p, c);
    p.drawEllipse(QRectF(x, y, w, h));
  });
}

void Graphics::DrawLine(double x1, double y1, double x2, double y2) {
  const QColor c = impl_->Pen();
  // A line has one thickness, the larger of the two pen sizes. It is centred on the two points,
  // and the square cap carries it half a thickness past each end.
  const int pen = std::max(1, std::max(impl_->penWidth, impl_->penHeight));
  impl_->Paint([&](QPainter& p) {
    QPen qpen(c);
    qpen.setWidth(pen);
    qpen.setCapStyle(Qt::SquareCap);
    p.setPen(qpen);
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
  });
}

void Graphics::FillPolygon(const std::vector<double>& points) {
  // The points are x and y in turn; an odd count, or fewer than three corners, draws nothing. The
  // last corner need not repeat the first, as Qt closes the polygon.
  if (points.size() % 2 != 0 || points.size() < 6) return;
  QPolygonF polygon;
  for (std::size_t i = 0; i < points.size(); i += 2) polygon << QPointF(points[i], points[i + 1]);
  const QColor c = impl_->Pen();
  impl_->Paint([&](QPainter& p) {
    SetSolidFill(p, c);
    p.drawPolygon(polygon);
  });
}

void Graphics::DrawPicture(const Picture& picture, double x, double y) {
  DrawPicture(picture, x, y, picture.Width(), picture.Height(), 0, 0, picture.Width(), picture.Height());
}

void Graphics::DrawPicture(const Picture& picture, double dx, double dy, double dw, double dh, double sx,
                           double sy, double sw, double sh) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  // The source is a copy, so drawing a picture into itself reads the area as it was before.
  // Drawing into a mask puts the picture's greys there, as far as the picture is opaque.
  const QImage source = impl_->isMask ? gui::CompositeGrey(picture) : gui::Composite(picture);
  impl_->Paint([&](QPainter& p) {
    // A scaled picture takes the nearest source pixels, without blending between them.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(dx, dy, dw, dh), source, QRectF(sx, sy, sw, sh));
  });
}

void Graphics::DrawObject(const Object2D& shape, double x, double y) {
  shape.DrawAt(*this, x + shape.X(), y + shape.Y());
}

// Here y is the baseline of the first line, not its top. Condensing keeps the text on one line,
// ending it with an ellipsis where it is too wide; it needs a positive wrapWidth and is otherwise
// ignored.
void Graphics::DrawString(const std::string& text, double x, double y, double wrapWidth, bool condense) {
  if (text.empty()) return;
  const QFont font = impl_->Font();
  const QFontMetricsF fm(font);
  const QColor c = impl_->Pen();
  if (condense && wrapWidth > 0) {
    QString line = LayoutText(text, TextBound::kLine);
    line.replace(QChar::LineSeparator, QChar(' '));
    const QString shown = fm.elidedText(line, Qt::ElideRight, wrapWidth);
    impl_->Paint([&](QPainter& p) {
      p.setFont(font);
      p.setPen(c);
      p.drawText(QPointF(x, y), shown);
    });
    return;
  }
  Wrapped w;
  Wrap(w, text, font, wrapWidth);
  impl_->Paint([&](QPainter& p) {
    p.setPen(c);
    // The layout draws from the top of its first line, so the ascent is taken off: for y 100 and
    // ascent 12 it starts at 88.
    w.layout.draw(&p, QPointF(x, y - fm.ascent()));
  });
}

// The widest line between hard breaks, with no wrapping applied.
double Graphics::StringWidth(const std::string& text) const {
  const QFontMetricsF fm(impl_->Font());
  double widest = 0;
  for (const QString& line : LayoutText(text, TextBound::kBlock).split(QChar::LineSeparator))
    widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

double Graphics::StringHeight(const std::string& text, double wrapWidth) const {
  const QFont font = impl_->Font();
  Wrapped w;
  Wrap(w, text, font, wrapWidth);
  // Text that yields no line still counts as one line high.
  return std::max(1, w.lineCount) * QFontMetricsF(font).lineSpacing();
}

double Graphics::TextAscent() const { return QFontMetricsF(impl_->Font()).ascent(); }
// Ascent plus descent, without the gap between lines that StringHeight includes.
double Graphics::TextHeight() const { return QFontMetricsF(impl_->Font()).height(); }

bool Graphics::IsRightToLeft(const std::string& text) {
  // Qt goes by the first character with a strong direction, so leading digits or spaces do not
  // decide.
  return gui::Q(ShownText::Head(text, TextBound::kLine)).isRightToLeft();
}

std::unique_ptr<Graphics> Graphics::Clip(double x, double y, double w, double h) {
  // The copy starts with this object's pen, font and transform, and later changes to either side
  // do not reach the other. It draws on the same painter or image, which must outlive it.
  auto impl = std::make_unique<Impl>(*impl_);
  impl->origin = impl_->origin + QPointF(x, y);
  QRectF area(0, 0, std::max(0.0, w), std::max(0.0, h));
  // The parent's clip is shifted into the new coordinates, so a child cannot draw outside it.
  // Clip(80, 10, 40, 20) under a clip of 100 by 50 at 0, 0 leaves 20 by 20, while Width still
  // reports the 40 asked for.
  if (impl_->clip) area = area.intersected(impl_->clip->translated(-x, -y));
  impl->clip = area;
  impl->width = static_cast<int>(std::max(0.0, w));
  impl->height = static_cast<int>(std::max(0.0, h));
  return std::make_unique<Graphics>(std::move(impl));
}

}  // namespace qrv
