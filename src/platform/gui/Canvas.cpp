/*
 * Keeps the control's look in an off-screen image that paint events copy to the widget. Refresh
 * only marks the image stale and asks for an update; the next paint event or Graphics call then
 * renders it anew. Direct drawing goes into the same image, so it survives repaints until the next
 * render clears it.
 */
#include "platform/gui/Canvas.h"

#include <QPaintEvent>
#include <QPainter>

#include "platform/gui/ControlWidget.h"

namespace qrv {

// What the control shows: rendered by the paint cycle, drawn on directly in between.
struct Canvas::Surface {
  QImage image;
  // Draws into image, so it is declared after it to be destroyed first, and Render drops it when
  // the image is replaced.
  std::unique_ptr<qrv::Graphics> direct;
  bool needsRender = true;

  void Render(Canvas& canvas, const QSize& size) {
    if (image.size() != size) {
      image = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
      direct.reset();
    }
    image.fill(Qt::transparent);
    // Cleared before Paint runs, so that a Refresh made inside the handler still counts for the
    // next paint event, and a Graphics call there does not render again while the size is
    // unchanged.
    needsRender = false;
    auto g = gui::GraphicsOnImage(image, false, true);
    if (canvas.backdrop_) g->DrawPicture(*canvas.backdrop_, 0, 0);
    GuiApplication::GuardVoid([&] { canvas.Paint(*g); });
  }
};

namespace {

class CanvasWidget : public gui::EventWidget<QWidget> {
public:
  CanvasWidget(Canvas& owner, Canvas::Surface& surface) : EventWidget(owner), surface_(surface) {
    setFocusPolicy(Qt::NoFocus);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    auto* canvas = static_cast<Canvas*>(Owner());
    // The widget is deleted later than its canvas, and surface_ belongs to the canvas, so without
    // an owner it must not be touched.
    if (!canvas) return;
    if (surface_.needsRender || surface_.image.size() != size()) surface_.Render(*canvas, size());
    QPainter p(this);
    p.drawImage(0, 0, surface_.image);
  }
  bool focusNextPrevChild(bool next) override {
    auto* canvas = static_cast<Canvas*>(Owner());
    if (canvas && canvas->AcceptTabs() && hasFocus()) return false;
    return QWidget::focusNextPrevChild(next);
  }
  bool event(QEvent* e) override {
    // Tab normally moves the focus before a key event is made; with AcceptTabs it is a key.
    if (e->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(e);
      auto* canvas = static_cast<Canvas*>(Owner());
      // Qt reports Shift+Tab as Key_Backtab.
      if (canvas && canvas->AcceptTabs() && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
        keyPressEvent(key);
        return true;
      }
    }
    return EventWidget::event(e);
  }

private:
  Canvas::Surface& surface_;
};

}  // namespace

Canvas::Canvas() : surface_(std::make_unique<Surface>()) {
  gui::ControlAccess::Attach(*this, new CanvasWidget(*this, *surface_));
}

// Cuts the widget off while surface_ still exists; the base destructor runs only after the members
// are gone.
Canvas::~Canvas() { DestroyWidget(); }

void Canvas::SetBackdrop(PicturePtr picture) {
  backdrop_ = std::move(picture);
  Refresh(false);
}

qrv::Graphics& Canvas::Graphics() {
  const QSize size(std::max(1, Width()), std::max(1, Height()));
  // A pending render comes first, or the next paint event would wipe what the caller draws now.
  if (surface_->needsRender || surface_->image.size() != size) surface_->Render(*this, size);
  if (!surface_->direct) {
    surface_->direct = gui::GraphicsOnImage(surface_->image, false, true);
    // Turns null when the widget is deleted, so drawing after that asks for no update.
    QPointer<QWidget> widget = impl().widget;
    surface_->direct->impl().afterDraw = [widget] {
      if (widget) widget->update();
    };
  }
  return *surface_->direct;
}

void Canvas::DropGraphics() { surface_->direct.reset(); }

void Canvas::SetAcceptFocus(bool accept) {
  acceptFocus_ = accept;
  if (QWidget* w = impl().widget) w->setFocusPolicy(accept ? Qt::StrongFocus : Qt::NoFocus);
}

void Canvas::Refresh(bool /*eraseBackground*/) {
  surface_->needsRender = true;
  if (QWidget* w = impl().widget) w->update();
}

void Canvas::Paint(qrv::Graphics& g) {
  if (onPaint) onPaint(g);
}

}  // namespace qrv
