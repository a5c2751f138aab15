#include "platform/gui/GuiApplication.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/GuiInternals.h"
#include "platform/gui/HTTPBackend.h"
#include "platform/gui/Window.h"
#include "platform/gui/WindowWidgets.h"
#include "platform/gui/X11Keyboard.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/HTTPSocket.h"
#include "platform/runtime/Keyboard.h"
#include "platform/runtime/QuitRequests.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

// A key's presses and releases as they came: whether it is down, when it was let go last, and
// which press holds it down.
struct KeyTrack {
  bool down = false;
  // The window system's time of its last release; 0 for none, or for a sender that gives no time.
  unsigned long releasedAt = 0;
  // The number of the press that holds it down (presses are counted as they come, from 1).
  unsigned press = 0;

  void Released(unsigned long time) {
    down = false;
    releasedAt = time;
  }
};

// A key as the program has seen it go down and up.
struct HeldKey : KeyTrack {
  bool escape = false;
};

// A press as the X server sent it, told from a repeat when the toolkit read it: the toolkit drops
// some key events before it delivers them (those for a window a modal dialog blocks, a release
// among them), so repeats are told by the server's own sequence.
struct ServerPress {
  unsigned keycode = 0;
  unsigned long time = 0;
  bool repeat = false;
  unsigned press = 0;  // the number of the press that holds the key down
};

// Qt keeps the references to argc and argv for the life of the application object.
struct ToolkitState {
  // A program that ends without Shutdown leaves the toolkit to the system: taking it down
  // during static destruction, after the objects it refers to are gone, would crash on exit.
  // The key log, which the toolkit holds, stays with it.
  ~ToolkitState() {
    static_cast<void>(app.release());
    static_cast<void>(serverKeyLog.release());
  }

  int argc = 0;
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  std::unique_ptr<QApplication> app;
  // Wakes a waiting pump when SIGTERM arrives; follows the runtime's pipe.
  std::unique_ptr<QSocketNotifier> quitNotifier;
  int quitDescriptor = -1;
  std::function<void()> enableMenuItems;
  int depth = 0;
  bool mouseDown = false;
  // Keys by the window system's scan code, or by the toolkit's key code for an event without one.
  std::map<std::uint64_t, HeldKey> keys;
  // Inputs of a test's or a script's being sent (EventInjector): followed as the window system's.
  int injecting = 0;
  // On X, the keys by their key code as the server sent them, and the presses read and not yet
  // delivered (the newest last, the oldest dropped beyond kServerPresses).
  std::map<unsigned, KeyTrack> serverKeys;
  std::deque<ServerPress> serverPresses;
  std::unique_ptr<QAbstractNativeEventFilter> serverKeyLog;
  unsigned presses = 0;
  // The newest press when the keyboard last went to another control or window: no repeat of a
  // press up to this one is delivered, so what opened there answers only keys pressed after.
  unsigned pressesBeforeFocus = 0;
  // The modifiers the newest key or mouse-button event carries, a modifier key's own change
  // included (the toolkit's QInputEvent::modifiers() of a key is the state before it).
  Qt::KeyboardModifiers modifiers;
  // The key and mouse-button events being handled, outermost first.
  std::vector<const QEvent*> handling;
  // Whether a held key's repeats may come as a release and a press of one time: false once the X
  // server said it sends them as presses alone, when two presses of a busy server's backlog may
  // well share their millisecond.
  bool pairedRepeats = true;
  // The X library's connection the toolkit opened, on X; not ours to close.
  void* x11 = nullptr;
  std::string keyRepeatReport;
};

ToolkitState& State() {
  static ToolkitState state;
  return state;
}

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      return true;
    default:
      return false;
  }
}

std::uint64_t KeyId(const QKeyEvent& key) {
  if (key.nativeScanCode() != 0) return (std::uint64_t{1} << 32) | key.nativeScanCode();
  return static_cast<std::uint32_t>(key.key());
}

// Notes a press of the key and answers whether it repeats the press that holds the key down: so it
// does when its sender marks it so (a platform that marks repeats), when the key is down already
// (X with detectable repeats sends presses alone), or when it comes at the very time of the key's
// release (X without them sends each repeat as a release and a press of one time). Any other
// press is a new one and takes the next number.
bool NotePress(KeyTrack& key, unsigned long time, bool markedRepeat = false) {
  auto& s = State();
  const bool repeat = markedRepeat || key.down || (s.pairedRepeats && time != 0 && time == key.releasedAt);
  if (!repeat) key.press = ++s.presses;
  key.down = true;
  return repeat;
}

// More than the presses the toolkit can hold back between reading and delivering them.
constexpr std::size_t kServerPresses = 64;

// Follows the keys as the X server sends them, as the toolkit reads them: each press is judged
// then, a repeat when the key is down already (presses alone, with detectable repeats) or when it
// comes at the very time of the key's release (a release and a press of one time, without them).
class ServerKeyLog : public QAbstractNativeEventFilter {
public:
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override {
    (void)result;
    if (eventType != "xcb_generic_event_t") return false;
    const std::optional<X11Keyboard::KeyEvent> event = X11Keyboard::KeyEventOf(message);
    if (!event) return false;
    auto& s = State();
    KeyTrack& key = s.serverKeys[event->keycode];
    if (!event->press) {
      key.Released(event->time);
      return false;
    }
    const bool repeat = NotePress(key, event->time);
    if (s.serverPresses.size() == kServerPresses) s.serverPresses.pop_front();
    s.serverPresses.push_back({event->keycode, event->time, repeat, key.press});
    return false;
  }
};

// The server's press that a delivered press is, taken from those read; nullopt for a press that
// did not come from the X server.
std::optional<ServerPress> TakeServerPress(const QKeyEvent& event) {
  auto& presses = State().serverPresses;
  const auto at = std::find_if(presses.begin(), presses.end(), [&event](const ServerPress& press) {
    return event.nativeScanCode() != 0 && press.keycode == event.nativeScanCode() &&
           press.time == event.timestamp();
  });
  if (at == presses.end()) return std::nullopt;
  const ServerPress press = *at;
  presses.erase(at);
  return press;
}

// The keys went to another control or window: the keys held down now are no presses there.
void KeyboardChangedHands() { State().pressesBeforeFocus = State().presses; }

// A key let go while another program has the keyboard is never reported here: one held as the
// program lost the keyboard counts as let go, or a wait for Esc's release would wait on until the
// next press.
void LetGoOfEveryKey() {
  auto& s = State();
  s.keys.clear();
  s.serverKeys.clear();
  s.modifiers = Qt::NoModifier;
  KeyboardChangedHands();
}

// Follows a key event before it is delivered, noting for its handler whether it is a repeat
// (Keyboard::KeyRepeats). Answers true for a repeat that goes to no one: one of a press made
// before the keyboard changed hands.
bool FollowKey(const QKeyEvent& event) {
  auto& s = State();
  s.modifiers = event.modifiers();
  const unsigned long time = event.timestamp();
  HeldKey& held = s.keys[KeyId(event)];
  held.escape = event.key() == Qt::Key_Escape;
  if (event.type() == QEvent::KeyRelease) {
    // A release the toolkit found followed at once by its press (X's repeat, as a pair) is none.
    const bool repeat = event.isAutoRepeat();
    if (!repeat) held.Released(time);
    Keyboard::NoteKeyEvent(repeat);
    return false;
  }
  // The toolkit marks a press of X as a repeat only when the press is in its queue already as it
  // handles the release before it; on a busy machine it is not, and the release looks like the key
  // let go. A press from the X server was judged as the toolkit read it.
  bool repeat = event.isAutoRepeat();
  if (const std::optional<ServerPress> server = TakeServerPress(event)) {
    repeat = repeat || server->repeat;
    held.press = server->press;
    held.down = true;
  } else {
    repeat = NotePress(held, time, repeat);
  }
  Keyboard::NoteKeyEvent(repeat);
  return repeat && held.press <= s.pressesBeforeFocus;
}

// Follows the keys and the mouse button for the keyboard provider and the window classes, and
// keeps a key held down since before the keyboard changed hands (a pop-up, a question or a dialog
// took it) from pressing anything there with its repeats; its release is delivered.
class ToolkitApplication final : public QApplication {
public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    auto& s = State();
    const QEvent::Type type = event->type();
    if (type == QEvent::ApplicationStateChange &&
        static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive) {
      LetGoOfEveryKey();
    }
    // The toolkit hands a window's input event on to the widget it is for: one event, followed once.
    if (!IsInput(type) || std::find(s.handling.begin(), s.handling.end(), event) != s.handling.end())
      return QApplication::notify(receiver, event);
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
      // A key event the program sends on its own is one followed already, handed on (the page
      // engine gives the keys its page leaves to the view's holder, as copies, later).
      if (!event->spontaneous() && s.injecting == 0) return QApplication::notify(receiver, event);
      if (FollowKey(*static_cast<QKeyEvent*>(event))) return true;
    } else {
      s.modifiers = static_cast<QInputEvent*>(event)->modifiers();
      s.mouseDown = type != QEvent::MouseButtonRelease;
    }
    s.handling.push_back(event);
    const ScopeExit handled([&s] { s.handling.pop_back(); });
    return QApplication::notify(receiver, event);
  }
};

// Whether the window system answers for the keyboard itself: the offscreen and minimal platforms
// only pass on the events they were given.
bool WindowSystemKeyboard() {
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// The modifiers held now. A window system answers itself, never from a record that could outlive
// a key whose release went elsewhere (to another window, or to a window that has gone); while a
// key or a click is being handled, those its event carries count as well, and those of each newer
// event handled meanwhile: a chord typed faster than the program reads it (Alt let go before Esc
// is handled) was held with its key. Offscreen, the record of the newest event.
Qt::KeyboardModifiers HeldModifiers() {
  const auto& s = State();
  if (!WindowSystemKeyboard()) return s.modifiers;
  Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  if (!s.handling.empty()) held |= s.modifiers;
  return held;
}

bool EscapeDown() {
  const auto& s = State();
  if (s.x11 != nullptr) return X11Keyboard::KeysymDown(s.x11, X11Keyboard::kEscape);
  return std::any_of(s.keys.begin(), s.keys.end(),
                     [](const auto& entry) { return entry.second.escape && entry.second.down; });
}

class QtKeyboard : public Keyboard::Provider {
public:
  bool ShiftDown() const override { return (HeldModifiers() & Qt::ShiftModifier) != 0; }
  bool OptionDown() const override { return (HeldModifiers() & Qt::AltModifier) != 0; }
  bool KeyDown(int keyCode) const override {
    switch (keyCode) {
      case Keyboard::kEscapeKeyCode:
        return EscapeDown();
      case 0x38:
        return ShiftDown();
      case 0x3A:
        return OptionDown();
      default:
        return false;
    }
  }
};

// On X: the server is asked to send a held key's repeats as presses alone, so that no release but
// the key's own reaches the program; the report says whether it does.
void DetectKeyRepeats() {
  auto& s = State();
#if QT_CONFIG(xcb)
  if (auto* x11 = s.app->nativeInterface<QNativeInterface::QX11Application>()) s.x11 = x11->display();
#endif
  if (s.x11 == nullptr) return;
  s.serverKeyLog = std::make_unique<ServerKeyLog>();
  s.app->installNativeEventFilter(s.serverKeyLog.get());
  s.pairedRepeats = !X11Keyboard::DetectRepeats(s.x11);
  s.keyRepeatReport = s.pairedRepeats
                          ? "Keyboard: the X server sends a held key's repeats as a release and a "
                            "press; a press at its release's time repeats the key"
                          : "Keyboard: the X server sends a held key's repeats as presses alone";
}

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
    s.app = std::make_unique<ToolkitApplication>(s.argc, s.argv.data());
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(s.app.get(), &QApplication::focusChanged, [] { KeyboardChangedHands(); });
    QObject::connect(s.app.get(), &QGuiApplication::focusWindowChanged, [] { KeyboardChangedHands(); });
    DetectKeyRepeats();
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
    s.quitNotifier.reset();
    s.quitDescriptor = -1;
    if (s.serverKeyLog) s.app->removeNativeEventFilter(s.serverKeyLog.get());
    s.app.reset();
    s.serverKeyLog.reset();
    s.serverKeys.clear();
    s.serverPresses.clear();
    s.x11 = nullptr;
    s.pairedRepeats = true;
    s.keyRepeatReport.clear();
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

std::string GuiApplication::KeyRepeatReport() { return State().keyRepeatReport; }

namespace gui {

bool MouseButtonHeld() { return State().mouseDown; }

InjectedInput::InjectedInput() { ++State().injecting; }
InjectedInput::~InjectedInput() { --State().injecting; }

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
