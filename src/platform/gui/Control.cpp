#include "platform/gui/Control.h"

#include <QApplication>
#include <QTextDocument>
#include <algorithm>

#include "platform/gui/ControlWidget.h"
#include "platform/gui/ShownText.h"
#include "platform/gui/Window.h"
#include "platform/text/TextBound.h"

namespace qrv {

namespace {

QFont FontOf(const Control& c) {
  return gui::ResolveFont(c.TextFont(), c.TextSizeInPixels(), c.Bold(), c.Italic(), c.Underline());
}

}  // namespace

Control::Control() : impl_(std::make_unique<Impl>()) {
  impl_->self = std::make_shared<Control*>(this);
  gui::EnsureToolkit();
}

Control::~Control() {
  for (Control* child : children_) child->parent_ = nullptr;
  if (parent_) std::erase(parent_->children_, this);
  DestroyWidget();
}

void Control::DestroyWidget() {
  *impl_->self = nullptr;
  // The widget may be handling an event right now (a button whose action closed the window),
  // so it goes once the loop is back; it may also be gone already with its window.
  if (QWidget* w = impl_->widget) {
    w->hide();
    w->deleteLater();
  }
  impl_->widget = nullptr;
}

void Control::SetBounds(int left, int top, int width, int height) {
  const int dx = left - left_;
  const int dy = top - top_;
  left_ = left;
  top_ = top;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  if (QWidget* w = impl_->widget) w->setGeometry(left_, top_, width_, height_);
  if (dx != 0 || dy != 0) {
    for (Control* child : children_) child->MoveBy(dx, dy);
  }
}

void Control::MoveBy(int dx, int dy) { SetBounds(left_ + dx, top_ + dy, width_, height_); }

void Control::SetVisible(bool visible) {
  visible_ = visible;
  ApplyVisibility();
}

bool Control::IsVisible() const { return visible_ && (!parent_ || parent_->IsVisible()); }

void Control::ApplyVisibility() {
  if (QWidget* w = impl_->widget; w && window_) w->setVisible(IsVisible());
  for (Control* child : children_) child->ApplyVisibility();
}

void Control::SetEnabled(bool enabled) {
  enabled_ = enabled;
  ApplyEnabled();
}

bool Control::IsEnabled() const { return enabled_ && (!parent_ || parent_->IsEnabled()); }

void Control::ApplyEnabled() {
  if (QWidget* w = impl_->widget) w->setEnabled(IsEnabled());
  for (Control* child : children_) child->ApplyEnabled();
}

void Control::SetLocks(bool left, bool top, bool right, bool bottom) {
  lockLeft_ = left;
  lockTop_ = top;
  lockRight_ = right;
  lockBottom_ = bottom;
}

void Control::SetTabIndex(int index) {
  tabIndex_ = index;
  if (window_) window_->UpdateTabOrder();
}

void Control::SetTabStop(bool stop) {
  tabStop_ = stop;
  if (QWidget* w = impl_->widget) {
    // Tab passes over a control that is no tab stop, which a click still focuses; a control that
    // takes no focus at all stays so.
    if (!stop && (w->focusPolicy() & Qt::TabFocus)) {
      impl_->tabFocusPolicy = w->focusPolicy();
      w->setFocusPolicy(Qt::ClickFocus);
    } else if (stop && impl_->tabFocusPolicy) {
      if (w->focusPolicy() == Qt::ClickFocus) w->setFocusPolicy(*impl_->tabFocusPolicy);
      impl_->tabFocusPolicy.reset();
    }
  }
  if (window_) window_->UpdateTabOrder();
}

void Control::SetFocus() {
  if (QWidget* w = impl_->widget) {
    if (w->focusPolicy() == Qt::NoFocus) w->setFocusPolicy(Qt::StrongFocus);
    w->setFocus(Qt::OtherFocusReason);
  }
}

bool Control::HasFocus() const {
  QWidget* w = impl_->widget;
  if (!w) return false;
  QWidget* focus = QApplication::focusWidget();
  return focus && (focus == w || w->isAncestorOf(focus));
}

void Control::Refresh(bool /*eraseBackground*/) {
  if (QWidget* w = impl_->widget) w->update();
}

void Control::SetTextFont(const std::string& font) {
  textFont_ = font;
  FontChanged();
}
void Control::SetTextSize(double size) {
  textSize_ = size;
  FontChanged();
}
void Control::SetTextUnit(FontUnit unit) {
  textUnit_ = unit;
  FontChanged();
}

double Control::TextSizeInPixels() const {
  switch (textUnit_) {
    case FontUnit::Inch:
      return textSize_ * 72.0;
    case FontUnit::Millimeter:
      return textSize_ * 72.0 / 25.4;
    case FontUnit::Default:
    case FontUnit::Pixel:
    case FontUnit::Point:
      break;
  }
  return textSize_;
}

void Control::SetBold(bool bold) {
  bold_ = bold;
  FontChanged();
}
void Control::SetItalic(bool italic) {
  italic_ = italic;
  FontChanged();
}
void Control::SetUnderline(bool underline) {
  underline_ = underline;
  FontChanged();
}

void Control::SetHelpTag(const std::string& tag) {
  helpTag_ = tag;
  if (QWidget* w = impl_->widget) w->setToolTip(gui::ToolTip(tag));
}

void Control::SetAutoDeactivate(bool autoDeactivate) {
  if (autoDeactivate == autoDeactivate_) return;
  autoDeactivate_ = autoDeactivate;
  if (QWidget* w = impl_->widget) gui::ApplyAutoDeactivate(*w, autoDeactivate_);
}

void Control::FontChanged() {
  if (QWidget* w = impl_->widget) w->setFont(FontOf(*this));
}

void Control::Open() {
  if (events.Open) events.Open();
}
void Control::GotFocus() {
  if (events.GotFocus) events.GotFocus();
}
void Control::LostFocus() {
  if (events.LostFocus) events.LostFocus();
}
bool Control::KeyDown(const std::string& key) { return events.KeyDown ? events.KeyDown(key) : false; }
bool Control::MouseDown(int x, int y) { return events.MouseDown ? events.MouseDown(x, y) : false; }
void Control::MouseUp(int x, int y) {
  if (events.MouseUp) events.MouseUp(x, y);
}
void Control::MouseDrag(int x, int y) {
  if (events.MouseDrag) events.MouseDrag(x, y);
}
void Control::MouseMove(int x, int y) {
  if (events.MouseMove) events.MouseMove(x, y);
}
void Control::MouseEnter() {
  if (events.MouseEnter) events.MouseEnter();
}
void Control::MouseExit() {
  if (events.MouseExit) events.MouseExit();
}

namespace gui {

void ControlAccess::Open(Control& c) {
  if (c.opened_) return;
  c.opened_ = true;
  GuiApplication::GuardVoid([&] { c.Open(); });
}

void ControlAccess::Attach(Control& c, QWidget* widget) {
  c.impl().widget = widget;
  widget->setGeometry(c.left_, c.top_, c.width_, c.height_);
  widget->setFont(FontOf(c));
  if (!c.autoDeactivate_) ApplyAutoDeactivate(*widget, false);
  widget->hide();
}

namespace {

// Gives the inactive colours of the widget's palette the values of its active ones; true when one
// changed.
bool CopyActiveColours(QPalette& palette) {
  bool changed = false;
  for (int r = 0; r < QPalette::NColorRoles; ++r) {
    const auto role = static_cast<QPalette::ColorRole>(r);
    if (palette.color(QPalette::Inactive, role) != palette.color(QPalette::Active, role)) {
      palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
      changed = true;
    }
  }
  return changed;
}

// Keeps a widget's inactive colours the same as its active ones whenever its palette changes: its
// own colours, and those it takes from the window (a window that changes its background). A copy
// made once would keep the old colours for the inactive window.
class ActiveLookKeeper final : public QObject {
public:
  explicit ActiveLookKeeper(QWidget& widget) : QObject(&widget) { widget.installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::PaletteChange && watched == parent()) {
      auto& widget = static_cast<QWidget&>(*watched);
      QPalette palette = widget.palette();
      // Setting the palette raises the event once more, which then finds nothing to change.
      if (CopyActiveColours(palette)) widget.setPalette(palette);
    }
    return false;
  }
};

}  // namespace

void ApplyAutoDeactivate(QWidget& widget, bool autoDeactivate) {
  ActiveLookKeeper* keeper = nullptr;
  for (QObject* child : widget.children()) {
    if (auto* found = dynamic_cast<ActiveLookKeeper*>(child)) keeper = found;
  }
  QPalette palette = widget.palette();
  if (!autoDeactivate) {
    if (keeper == nullptr) new ActiveLookKeeper(widget);
    if (CopyActiveColours(palette)) widget.setPalette(palette);
    return;
  }
  delete keeper;
  const QPalette standard = QApplication::palette(&widget);
  for (int r = 0; r < QPalette::NColorRoles; ++r) {
    const auto role = static_cast<QPalette::ColorRole>(r);
    if (palette.color(QPalette::Active, role) == standard.color(QPalette::Active, role)) {
      // Colours of the control's own (a label's text colour) are the same in every state anyway.
      palette.setColor(QPalette::Inactive, role, standard.color(QPalette::Inactive, role));
    }
  }
  widget.setPalette(palette);
}

std::string KeyText(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return "\r";
    case Qt::Key_Escape:
      return "\x1b";
    case Qt::Key_Tab:
      return "\t";
    case Qt::Key_Backspace:
      return "\b";
    case Qt::Key_Delete:
      return "\x7f";
    case Qt::Key_Left:
      return "\x1c";
    case Qt::Key_Right:
      return "\x1d";
    case Qt::Key_Up:
      return "\x1e";
    case Qt::Key_Down:
      return "\x1f";
    case Qt::Key_Home:
      return "\x01";
    case Qt::Key_End:
      return "\x04";
    case Qt::Key_PageUp:
      return "\x0b";
    case Qt::Key_PageDown:
      return "\x0c";
    default:
      return S(event.text());
  }
}

}  // namespace gui

QString gui::ToolTip(const std::string& tag) {
  // The tip lays out only the tag's first part.
  const QString text = Q(ShownText::Head(tag, TextBound::kBlock));
  if (!Qt::mightBeRichText(text)) return text;
  // Markup that shows the text as it is, its spaces and line ends kept.
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace qrv
