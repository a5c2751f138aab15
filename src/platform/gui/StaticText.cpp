#include "platform/gui/StaticText.h"

#include <QLabel>

#include "platform/gui/ControlWidget.h"

namespace qrv {

namespace {
using LabelWidget = gui::EventWidget<QLabel>;
}

StaticText::StaticText() {
  auto* label = new LabelWidget(*this);
  label->setTextFormat(Qt::PlainText);
  label->setFocusPolicy(Qt::NoFocus);
  gui::ControlAccess::Attach(*this, label);
  ApplyLook();
}

StaticText::~StaticText() { DestroyWidget(); }

void StaticText::SetText(const std::string& text) {
  text_ = text;
  if (auto* label = static_cast<QLabel*>(impl().widget.data())) label->setText(gui::Q(text));
}

void StaticText::SetTextColor(Color color) {
  textColor_ = color;
  ApplyLook();
}
void StaticText::SetAlignment(int alignment) {
  alignment_ = alignment;
  ApplyLook();
}
void StaticText::SetMultiline(bool multiline) {
  multiline_ = multiline;
  ApplyLook();
}
void StaticText::SetTransparent(bool transparent) {
  transparent_ = transparent;
  ApplyLook();
}
void StaticText::SetSelectable(bool selectable) {
  selectable_ = selectable;
  ApplyLook();
}

void StaticText::ApplyLook() {
  auto* label = static_cast<QLabel*>(impl().widget.data());
  if (!label) return;
  Qt::Alignment align = alignment_ == 1 ? Qt::AlignHCenter : alignment_ == 2 ? Qt::AlignRight : Qt::AlignLeft;
  label->setAlignment(align | (multiline_ ? Qt::AlignTop : Qt::AlignVCenter));
  label->setWordWrap(multiline_);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, gui::ToQColor(textColor_));
  label->setPalette(palette);
  label->setAutoFillBackground(!transparent_);
  label->setTextInteractionFlags(selectable_ ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

}  // namespace qrv
