#include "platform/gui/CheckBox.h"

#include <QCheckBox>

#include "platform/gui/ControlWidget.h"

namespace qrv {

struct CheckBox::Access {
  // The widget changed its state (a click, or SetValue through setChecked).
  static void Toggled(CheckBox& box, bool checked) {
    if (checked == box.value_) return;
    box.value_ = checked;
    box.Action();
  }
};

CheckBox::CheckBox() {
  auto* check = new gui::EventWidget<QCheckBox>(*this);
  auto cell = impl().self;
  QObject::connect(check, &QCheckBox::toggled, check, [cell](bool checked) {
    if (auto* box = static_cast<CheckBox*>(*cell)) {
      GuiApplication::GuardVoid([box, checked] { Access::Toggled(*box, checked); });
    }
  });
  gui::ControlAccess::Attach(*this, check);
}

CheckBox::~CheckBox() { DestroyWidget(); }

void CheckBox::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (auto* check = static_cast<QCheckBox*>(impl().widget.data())) check->setText(gui::Q(caption));
}

void CheckBox::SetValue(bool value) {
  if (auto* check = static_cast<QCheckBox*>(impl().widget.data())) {
    check->setChecked(value);
  }
  // Without a widget (its window gone) the value still changes, and Action still runs.
  if (value != value_) {
    value_ = value;
    GuiApplication::GuardVoid([this] { Action(); });
  }
}

void CheckBox::Action() {
  if (onAction) onAction();
}

}  // namespace qrv
