/*
 * Keeps the maximum and value in its own fields, clamped, and copies them to the Qt bar whenever
 * the widget is there.
 */
#include "platform/gui/ProgressBar.h"

#include <QProgressBar>
#include <algorithm>

#include "platform/gui/ControlWidget.h"

namespace qrv {

ProgressBar::ProgressBar() {
  auto* bar = new gui::EventWidget<QProgressBar>(*this);
  bar->setTextVisible(false);
  bar->setRange(0, maximum_);
  bar->setFocusPolicy(Qt::NoFocus);
  gui::ControlAccess::Attach(*this, bar);
}

ProgressBar::~ProgressBar() { DestroyWidget(); }

void ProgressBar::SetMaximum(int maximum) {
  maximum_ = std::max(0, maximum);
  // A lowered maximum pulls the value down with it: 80 of 100 becomes 50 when the maximum drops to
  // 50.
  value_ = std::clamp(value_, 0, maximum_);
  if (auto* bar = static_cast<QProgressBar*>(impl().widget.data())) {
    bar->setRange(0, maximum_);
    bar->setValue(value_);
  }
}

void ProgressBar::SetValue(int value) {
  value_ = std::clamp(value, 0, maximum_);
  if (auto* bar = static_cast<QProgressBar*>(impl().widget.data())) bar->setValue(value_);
}

}  // namespace qrv
