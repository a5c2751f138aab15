#include "platform/gui/GuiApplication.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/GuiInternals.h"
#include "platform/gui/HTTPBackend.h"
#include "platform/gui/Window.h"
#include "platform/gui/WindowWidgets.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/HTTPSocket.h"
#include "platform/runtime/Keyboard.h"
#include "platform/runtime/QuitRequests.h"
#include "platform/runtime/Scheduler.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

// Qt keeps the references to argc and argv for the life of the application object.
struct ToolkitState {
  // A program that ends without Shutdown leaves the toolkit to the system: taking it down
  // during static destruction, after the objects it refers to are gone, would crash on exit.
  ~ToolkitState() { static_cast<void>(app.release()); }

  int argc = 0;
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  std::unique_ptr<QApplication> app;
  std::unique_ptr<QObject> keyWatcher;
  // Wakes a waiting pump when SIGTERM arrives; follows the runtime's pipe.
  std::unique_ptr<QSocketNotifier> quitNotifier;
  int quitDescriptor = -1;
  std::function<void()> enableMenuItems;
  int depth = 0;
  bool escapeDown = false;
  bool shiftDown = false;
  bool altDown = false;
  bool mouseDown = false;
  Qt::KeyboardModifiers modifiers;  // of the last input event
};

ToolkitState& State() {
  static ToolkitState state;
  return state;
}

// Follows the keys that the keyboard provider reports live: the toolkit knows the modifiers of
// the last event, but not whether Esc is being held. Each key event is noted as a press or a
// repeat before it is delivered, for the handler that gets it (Keyboard::KeyRepeats).
class KeyWatcher : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
        State().modifiers = static_cast<QInputEvent*>(event)->modifiers();
        break;
      default:
        break;
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
      State().mouseDown = true;
    if (event->type() == QEvent::MouseButtonRelease) State().mouseDown = false;
    if (event->type() == QEvent::ApplicationStateChange &&
        static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive) {
      // A key let go while another program has the keyboard is never reported here: one held as
      // the program lost the keyboard counts as let go, or a wait for Esc's release would wait on
      // until the next press.
      auto& s = State();
      s.escapeDown = s.shiftDown = s.altDown = false;
      s.modifiers = Qt::NoModifier;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool down = event->type() == QEvent::KeyPress;
      auto& s = State();
      Keyboard::NoteKeyEvent(key->isAutoRepeat());
      if (!key->isAutoRepeat()) {
        if (key->key() == Qt::Key_Escape) s.escapeDown = down;
        if (key->key() == Qt::Key_Shift) s.shiftDown = down;
        if (key->key() == Qt::Key_Alt) s.altDown = down;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

// The window system's own answer, where it has one (the offscreen platform only echoes the
// events it was given, which the watcher already follows).
Qt::KeyboardModifiers LiveModifiers() {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return Qt::NoModifier;
  return QGuiApplication::queryKeyboardModifiers();
}

class QtKeyboard : public Keyboard::Provider {
public:
  bool ShiftDown() const override {
    return State().shiftDown || (State().modifiers & Qt::ShiftModifier) ||
           (LiveModifiers() & Qt::ShiftModifier);
  }
  bool OptionDown() const override {
    return State().altDown || (State().modifiers & Qt::AltModifier) || (LiveModifiers() & Qt::AltModifier);
  }
  bool KeyDown(int keyCode) const override {
    switch (keyCode) {
      case Keyboard::kEscapeKeyCode:
        return State().escapeDown;
      case 0x38:
        return ShiftDown();
      case 0x3A:
        return OptionDown();
      default:
        return false;
    }
  }
};

// The runtime opens its pipe for quit requests when its loop starts and closes it when it ends;
// the notifier must never watch a closed descriptor.
void FollowQuitRequests() {
  auto& s = State();
  const int descriptor = QuitRequests::WakeDescriptor();
  if (descriptor == s.quitDescriptor) return;
  s.quitNotifier.reset();
  s.quitDescriptor = descriptor;
  if (descriptor < 0) return;
  s.quitNotifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
  // Emptying the pipe here keeps the notifier from firing again; DoEvents acts on the request.
  QObject::connect(s.quitNotifier.get(), &QSocketNotifier::activated, [] {
    auto& state = State();
    // The loop ended and closed the pipe since the last pump: the number may name another file
    // now, which must not keep waking the toolkit.
    if (QuitRequests::WakeDescriptor() != state.quitDescriptor) {
      state.quitNotifier->setEnabled(false);
      return;
    }
    QuitRequests::Collect();
  });
}

void Pump(int waitMs) {
  auto& s = State();
  FollowQuitRequests();
  ++s.depth;
  struct Leave {
    ~Leave() { --State().depth; }
  } leave;
  if (waitMs > 0) {
    // Wakes the wait when no window event comes first.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(waitMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Objects whose deletion was deferred go at the outermost level, as a real loop would do.
  if (s.depth == 1) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

namespace {

std::vector<void (*)()>& StepsBeforeStart() {
  static std::vector<void (*)()> steps;
  return steps;
}

}  // namespace

void GuiApplication::BeforeStart(void (*step)()) { StepsBeforeStart().push_back(step); }

void GuiApplication::Install() {
  auto& s = State();
  if (!QCoreApplication::instance()) {
    for (void (*step)() : StepsBeforeStart()) step();
    s.arguments = Application::Arguments();
    if (s.arguments.empty()) s.arguments.push_back("quorvane");
    s.argv.clear();
    for (auto& a : s.arguments) s.argv.push_back(a.data());
    s.argv.push_back(nullptr);
    s.argc = static_cast<int>(s.arguments.size());
    // The web view shares the toolkit's drawing contexts; this must be said before it starts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    s.app = std::make_unique<QApplication>(s.argc, s.argv.data());
    QApplication::setQuitOnLastWindowClosed(false);
    s.keyWatcher = std::make_unique<KeyWatcher>();
    s.app->installEventFilter(s.keyWatcher.get());
#ifndef QT_NO_SESSIONMANAGER
    // The desktop session is ending (logout, shutdown): quit as the Quit command does.
    QObject::connect(s.app.get(), &QGuiApplication::commitDataRequest,
                     [](QSessionManager&) { QuitRequests::SessionEnding(); });
#endif
  }
  if (!Scheduler::HasEventPump()) Scheduler::SetEventPump(&Pump);
  Keyboard::SetProvider(std::make_shared<QtKeyboard>());
  Application::SetQuitHook(&gui::CloseWindowsForQuit);
  Application::SetLoopTurnHook(&Window::ReleaseClosedWindows);
  if (!HTTPSocket::HasBackend()) HTTPSocket::SetBackend(std::make_shared<HTTPBackend>());
}

bool GuiApplication::IsInstalled() {
  return QCoreApplication::instance() != nullptr && Scheduler::HasEventPump();
}

void GuiApplication::Shutdown() {
  auto& s = State();
  Scheduler::SetEventPump(nullptr);
  Keyboard::SetProvider(nullptr);
  Application::SetQuitHook(nullptr);
  Application::SetLoopTurnHook(nullptr);
  HTTPSocket::SetBackend(nullptr);
  // Closed windows go while the toolkit under them is still there.
  Window::ReleaseClosedWindows();
  if (s.app) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    s.app->removeEventFilter(s.keyWatcher.get());
    s.keyWatcher.reset();
    s.quitNotifier.reset();
    s.quitDescriptor = -1;
    s.app.reset();
  }
}

void GuiApplication::GuardVoid(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Scheduler::ReportUnhandledException(e);
  } catch (...) {
    // Inside a thread this may be the kill that unwinds the thread's stack, which is no failure;
    // the runtime's own guard around the thread's turn tells the two apart. On the main context
    // nothing else may escape into the toolkit's event handling.
    if (Scheduler::CurrentThread() != nullptr) throw;
    Scheduler::ReportUnhandledException(
        RuntimeException("An exception of unknown type left an event handler"));
  }
}

void GuiApplication::SetEnableMenuItems(std::function<void()> handler) {
  State().enableMenuItems = std::move(handler);
}

void GuiApplication::EnableMenuItems() {
  if (!State().enableMenuItems) return;
  const auto handler = State().enableMenuItems;  // the handler may replace itself
  GuardVoid(handler);
}

int GuiApplication::PumpDepth() { return State().depth; }

namespace gui {

bool MouseButtonHeld() { return State().mouseDown; }

void EnsureToolkit() {
  if (!QCoreApplication::instance()) GuiApplication::Install();
}

int RunDialog(QDialog& dialog) {
  bool done = false;
  int result = QDialog::Rejected;
  QObject::connect(&dialog, &QDialog::finished, [&](int r) {
    result = r;
    done = true;
  });
  dialog.open();
  while (!done) Application::DoEvents(10);
  return result;
}

QFont ResolveFont(const std::string& family, double pixelSize, bool bold, bool italic, bool underline) {
  EnsureToolkit();
  const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  QFont font = system;
  if (!family.empty() && !CIEquals(family, "System")) font.setFamily(Q(family));
  if (pixelSize > 0) {
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  } else {
    font.setPixelSize(QFontInfo(system).pixelSize());
  }
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  return font;
}

std::unique_ptr<Graphics> GraphicsOnImage(QImage& image, bool isMask, bool clearsToTransparent) {
  auto impl = std::make_unique<Graphics::Impl>();
  impl->image = &image;
  impl->isMask = isMask;
  impl->clearsToTransparent = clearsToTransparent;
  impl->width = image.width();
  impl->height = image.height();
  return std::make_unique<Graphics>(std::move(impl));
}

std::unique_ptr<Graphics> GraphicsOnPainter(QPainter& painter, int width, int height) {
  auto impl = std::make_unique<Graphics::Impl>();
  impl->painter = &painter;
  impl->clearsToTransparent = true;
  impl->width = width;
  impl->height = height;
  return std::make_unique<Graphics>(std::move(impl));
}

}  // namespace gui

}  // namespace qrv
