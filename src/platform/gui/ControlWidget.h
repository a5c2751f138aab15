#pragma once

// The Qt side of Control (private to the window classes' implementations).

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "platform/gui/Control.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/GuiInternals.h"

namespace qrv {

struct Control::Impl {
  QPointer<QWidget> widget;
  // The control, for its widget and the widget's signal handlers; emptied when the control goes,
  // so that a widget whose deletion is deferred reports to nobody.
  std::shared_ptr<Control*> self;
  bool capturing = false;  // MouseDown answered true: drags and the release are ours
  bool ownsWidget = true;  // until the window's content area takes it
  // The widget's focus policy before TabStop false took Tab away from it; back with TabStop true.
  std::optional<Qt::FocusPolicy> tabFocusPolicy;
};

namespace gui {

// Gives the widget the inactive look of an inactive window, or its active look always.
void ApplyAutoDeactivate(QWidget& widget, bool autoDeactivate);

// The framework's text for a key event.
std::string KeyText(const QKeyEvent& event);

// Reaches the control's protected events from its widget.
struct ControlAccess {
  static void Open(Control& c);
  static bool KeyDown(Control& c, const std::string& key) { return c.KeyDown(key); }
  static void GotFocus(Control& c) { c.GotFocus(); }
  static void LostFocus(Control& c) { c.LostFocus(); }
  static bool MouseDown(Control& c, int x, int y) { return c.MouseDown(x, y); }
  static void MouseUp(Control& c, int x, int y) { c.MouseUp(x, y); }
  static void MouseDrag(Control& c, int x, int y) { c.MouseDrag(x, y); }
  static void MouseMove(Control& c, int x, int y) { c.MouseMove(x, y); }
  static void MouseEnter(Control& c) { c.MouseEnter(); }
  static void MouseExit(Control& c) { c.MouseExit(); }
  static void FontChanged(Control& c) { c.FontChanged(); }
  // Gives the control its widget (the control owns it until a window takes it).
  static void Attach(Control& c, QWidget* widget);
  static QWidget* Widget(const Control& c) { return c.impl().widget.data(); }
};

// The events every control widget reports the same way. When the control leaves a key or a
// mouse press unhandled, the widget's own behaviour runs (typing into a field, clicking a button).
template <class Base>
class EventWidget : public Base {
public:
  explicit EventWidget(Control& owner) : cell_(owner.impl().self) { this->setMouseTracking(true); }

protected:
  std::shared_ptr<Control*> cell_;
  Control* Owner() const { return *cell_; }
  // The text KeyDown gets for the key event.
  virtual std::string KeyOf(const QKeyEvent& e) const { return KeyText(e); }

  void keyPressEvent(QKeyEvent* e) override {
    const std::string key = KeyOf(*e);
    Control* owner = Owner();
    const bool handled =
        owner && !key.empty() &&
        GuiApplication::Guard<bool>([&] { return ControlAccess::KeyDown(*owner, key); }, false);
    if (handled) {
      e->accept();
      return;
    }
    Base::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    Base::focusInEvent(e);
    if (Control* owner = Owner()) GuiApplication::GuardVoid([&] { ControlAccess::GotFocus(*owner); });
  }
  void focusOutEvent(QFocusEvent* e) override {
    Base::focusOutEvent(e);
    if (Control* owner = Owner()) GuiApplication::GuardVoid([&] { ControlAccess::LostFocus(*owner); });
  }
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    Control* owner = Owner();
    if (!owner) return;
    const bool captured =
        GuiApplication::Guard<bool>([&] { return ControlAccess::MouseDown(*owner, p.x(), p.y()); }, false);
    if (Owner()) owner->impl().capturing = captured;
    if (captured) {
      e->accept();
      return;
    }
    Base::mousePressEvent(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    Control* owner = Owner();
    if (!owner) return;
    if (owner->impl().capturing && (e->buttons() != Qt::NoButton)) {
      GuiApplication::GuardVoid([&] { ControlAccess::MouseDrag(*owner, p.x(), p.y()); });
      e->accept();
      return;
    }
    GuiApplication::GuardVoid([&] { ControlAccess::MouseMove(*owner, p.x(), p.y()); });
    if (!Owner()) return;
    Base::mouseMoveEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    Control* owner = Owner();
    if (!owner) return;
    if (owner->impl().capturing) {
      owner->impl().capturing = false;
      GuiApplication::GuardVoid([&] { ControlAccess::MouseUp(*owner, p.x(), p.y()); });
      e->accept();
      return;
    }
    Base::mouseReleaseEvent(e);
  }
  void enterEvent(QEnterEvent* e) override {
    Base::enterEvent(e);
    if (Control* owner = Owner()) GuiApplication::GuardVoid([&] { ControlAccess::MouseEnter(*owner); });
  }
  void leaveEvent(QEvent* e) override {
    Base::leaveEvent(e);
    if (Control* owner = Owner()) GuiApplication::GuardVoid([&] { ControlAccess::MouseExit(*owner); });
  }
};

}  // namespace gui
}  // namespace qrv
