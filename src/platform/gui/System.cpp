/*
 * Reads the pointer, the screens and the process's memory afresh on each call; the beep hook is
 * the one thing kept between calls. Whatever asks Qt for something goes through EnsureToolkit
 * first. ScreenCount and ScreenBounds share one ordering of the screens, so an index means the
 * same in both.
 */
#include "platform/gui/System.h"

#include <unistd.h>
#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <fstream>

#include "platform/gui/GuiInternals.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {
std::function<void()>& BeepHook() {
  static std::function<void()> hook;
  return hook;
}

QList<QScreen*> Screens() {
  gui::EnsureToolkit();
  QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* primary = QGuiApplication::primaryScreen();
  // Moves the primary screen to the front and keeps the others in order: A, B, C with B primary
  // becomes B, A, C.
  if (primary != nullptr && screens.removeOne(primary)) screens.prepend(primary);
  return screens;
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
  // 2,500 resident pages of 4,096 bytes give 10,240,000.
  return page > 0 ? resident * page : 0;
}

void System::SetBeepHookForTesting(std::function<void()> hook) { BeepHook() = std::move(hook); }

int System::ScreenCount() { return std::max(1, static_cast<int>(Screens().size())); }

System::ScreenArea System::ScreenBounds(int index) {
  const QList<QScreen*> screens = Screens();
  // ScreenCount answers 1 even with no screens, so index 0 must yield an empty area here instead
  // of throwing.
  if (screens.isEmpty() && index == 0) return ScreenArea{0, 0, 0, 0};
  if (index < 0 || index >= screens.size()) {
    throw OutOfBoundsException("No screen " + std::to_string(index));
  }
  const QRect area = screens[index]->availableGeometry();
  return ScreenArea{area.x(), area.y(), area.width(), area.height()};
}

}  // namespace qrv
