#include "platform/gui/System.h"

#include <QApplication>
#include <QCursor>

#include "platform/gui/GuiInternals.h"

namespace qrv {

namespace {
std::function<void()>& BeepHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

int System::MouseX() {
  gui::EnsureToolkit();
  return QCursor::pos().x();
}

int System::MouseY() {
  gui::EnsureToolkit();
  return QCursor::pos().y();
}

bool System::MouseDown() {
  gui::EnsureToolkit();
  return gui::MouseButtonHeld() || QGuiApplication::mouseButtons() != Qt::NoButton;
}

void System::Beep() {
  if (BeepHook()) {
    BeepHook()();
    return;
  }
  gui::EnsureToolkit();
  QApplication::beep();
}

void System::SetBeepHookForTesting(std::function<void()> hook) {
  BeepHook() = std::move(hook);
}

}  // namespace qrv
