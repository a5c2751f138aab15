#pragma once

// Shared by the window classes' implementations only: the Qt side of our public types. Nothing
// above the platform layer includes this header.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <functional>
#include <optional>
#include <string>

#include "platform/gui/Color.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Picture.h"
#include "platform/text/QuotedText.h"

class QDialog;

namespace qrv::gui {

inline QString Q(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string S(const QString& text) { return text.toStdString(); }
// A window's title, which can quote a backup's text, as the window manager is to draw it: with no
// marks that isolate a quoted text (they are our drawing's, not the window manager's), and a "[*]"
// of the text shown as it is (the toolkit takes one for the place of the mark of a changed
// document, and drops it; two stand for one).
inline QString Title(const std::string& text) {
  return Q(QuotedText::Unmarked(text)).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}
inline QColor ToQColor(Color c) { return QColor(c.red, c.green, c.blue, c.alpha); }
inline Color FromQColor(const QColor& c) {
  return Color{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
               static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}

// A help tag, which can be a backup's text of any length, as the tip is to show it: its first part,
// as text (the tip takes a text that looks like markup for markup).
QString ToolTip(const std::string& tag);

// Starts the toolkit when nothing has yet (pictures and fonts need it).
void EnsureToolkit();
// Whether a mouse button is down, as the events delivered so far tell.
bool MouseButtonHeld();
// While one lives (a dialog is up), the keys other than modifiers (Shift, Control, Alt and the
// like) that were down as it was made reach no window: none of their presses, repeats or releases
// is delivered until each is let go (its release, or on X the server's word as
// the keyboard comes back). A key held as a dialog opens (the Return that pressed Export, a key
// held elsewhere or stuck) thus presses nothing in it, and the dialog opens at once all the same;
// any other key works in it from its first press. Keys down are taken on X at the server's word,
// elsewhere as the key events delivered tell. Guards nest: the keys are let in once the last goes.
class HeldKeysKeptOut {
public:
  HeldKeysKeptOut();
  ~HeldKeysKeptOut();
  HeldKeysKeptOut(const HeldKeysKeptOut&) = delete;
  HeldKeysKeptOut& operator=(const HeldKeysKeptOut&) = delete;

  // Whether a key (other than a modifier) was down as it was made.
  bool Any() const { return any_; }

private:
  bool any_ = false;
};
// While one lives, the key events sent are input as a user's (EventInjector's), followed as the
// window system's own are: pressed and held keys, repeats, modifiers. Other key events the program
// sends are keys handed on, followed already.
class InjectedInput {
public:
  InjectedInput();
  ~InjectedInput();
  InjectedInput(const InjectedInput&) = delete;
  InjectedInput& operator=(const InjectedInput&) = delete;
};
// Opens the dialog (modal for its parent window alone, when it has one) and handles events until
// it is finished; answers its result code. `opened` runs once the dialog is open.
int RunDialog(QDialog& dialog, const std::function<void()>& opened = {});

// The font for a family name ("System" or "" is the interface font) and a size in pixels
// (0: the interface font's size).
QFont ResolveFont(const std::string& family, double pixelSize, bool bold, bool italic = false,
                  bool underline = false);

// Surfaces for Graphics.
// isMask: a picture's mask (colours become greys); clearsToTransparent: ClearRect makes the area
// transparent rather than white (a control's drawing surface).
std::unique_ptr<Graphics> GraphicsOnImage(QImage& image, bool isMask, bool clearsToTransparent = false);
// Drawing through a painter that someone else owns (a control's paint event); the painter must
// outlive every call.
std::unique_ptr<Graphics> GraphicsOnPainter(QPainter& painter, int width, int height);

// The picture as drawn: its mask (or its white, when Transparent) turned into alpha, shapes
// included.
QImage Composite(const Picture& picture);
// The picture as drawn into a mask: Composite with each colour turned into its grey, the alpha
// kept, so that what is transparent in the picture leaves the mask as it was.
QImage CompositeGrey(const Picture& picture);
QImage& ImageOf(const Picture& picture);

}  // namespace qrv::gui

namespace qrv {

struct Graphics::Impl {
  QImage* image = nullptr;
  QPainter* painter = nullptr;
  bool isMask = false;
  bool clearsToTransparent = false;
  QPointF origin{0, 0};
  std::optional<QRectF> clip;       // in the surface's own coordinates (after origin)
  QTransform transform;             // shapes' placement, after origin and clip
  std::function<void()> afterDraw;  // tells the surface's owner that it changed
  int width = 0;
  int height = 0;

  Color fore = Color::Black();
  int penWidth = 1;
  int penHeight = 1;
  std::string font = "System";
  double size = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;

  QFont Font() const { return gui::ResolveFont(font, size, bold, italic, underline); }
  QColor Pen() const {
    if (!isMask) return gui::ToQColor(fore);
    const int g = qGray(fore.red, fore.green, fore.blue);
    return QColor(g, g, g);
  }
  void Paint(const std::function<void(QPainter&)>& fn);
  // Runs fn with the shape placement moved to x, y, turned and scaled there.
  void Placed(double x, double y, double rotation, double scale, const std::function<void()>& fn) {
    const QTransform saved = transform;
    QTransform place;
    place.translate(x, y);
    place.rotateRadians(rotation);
    place.scale(scale, scale);
    transform = place * transform;
    fn();
    transform = saved;
  }
};

struct Picture::Impl {
  QImage image;  // RGB32: the colours; transparency lives in the mask
};

}  // namespace qrv
