/*
 * Wraps a QGroupBox as a control and keeps its title in step with the stored caption.
 */
#include "platform/gui/GroupBox.h"

#include <QGroupBox>

#include "platform/gui/ControlWidget.h"

namespace qrv {

GroupBox::GroupBox() {
  auto* box = new gui::EventWidget<QGroupBox>(*this);
  box->setFocusPolicy(Qt::NoFocus);
  gui::ControlAccess::Attach(*this, box);
}

GroupBox::~GroupBox() { DestroyWidget(); }

void GroupBox::SetCaption(const std::string& caption) {
  caption_ = caption;
  // With no widget there, only the stored caption changes.
  if (auto* box = static_cast<QGroupBox*>(impl().widget.data())) box->setTitle(gui::Q(caption));
}

}  // namespace qrv
