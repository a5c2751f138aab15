#include "platform/gui/System.h"

#include <unistd.h>
#include <QApplication>
#include <QCursor>
#include <fstream>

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

std::int64_t System::MemoryUsed() {
  // statm: sizes in pages; the second is the resident set.
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0;
  std::int64_t resident = 0;
  if (!(statm >> size >> resident)) return 0;
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? resident * page : 0;
}

void System::SetBeepHookForTesting(std::function<void()> hook) { BeepHook() = std::move(hook); }

}  // namespace qrv
