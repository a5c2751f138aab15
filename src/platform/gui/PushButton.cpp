/*
 * Routes a click on the Qt button to the virtual Action, whose default calls onAction; Push goes
 * through the widget's click and so takes the same path.
 */
#include "platform/gui/PushButton.h"

#include <QPushButton>

#include "platform/gui/ControlWidget.h"

namespace qrv {

struct PushButton::Access {
  static void Action(PushButton& b) { b.Action(); }
};

namespace {

using ButtonWidget = gui::EventWidget<QPushButton>;

}  // namespace

PushButton::PushButton() {
  auto* button = new ButtonWidget(*this);
  // The click finds the button through this cell, not through this: once the cell holds null, a
  // click does nothing.
  auto cell = impl().self;
  QObject::connect(button, &QPushButton::clicked, button, [cell] {
    if (auto* b = static_cast<PushButton*>(*cell)) GuiApplication::GuardVoid([b] { Access::Action(*b); });
  });
  gui::ControlAccess::Attach(*this, button);
}

PushButton::~PushButton() { DestroyWidget(); }

void PushButton::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (auto* b = static_cast<QPushButton*>(impl().widget.data())) b->setText(gui::Q(caption));
}

void PushButton::SetDefault(bool isDefault) {
  default_ = isDefault;
  if (auto* b = static_cast<QPushButton*>(impl().widget.data())) {
    b->setDefault(isDefault);
    // In a QDialog a focused auto-default button takes over as default, so both flags change
    // together.
    b->setAutoDefault(isDefault);
  }
}

void PushButton::Push() {
  if (auto* b = static_cast<QPushButton*>(impl().widget.data()); b && IsEnabled()) b->click();
}

void PushButton::Action() {
  if (onAction) onAction();
}

}  // namespace qrv
