#include "platform/gui/GuiApplication.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QPlatformSurfaceEvent>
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
#include <set>
#include <string>
#include <vector>

#include "platform/gui/GuiInternals.h"
#include "platform/gui/HTTPBackend.h"
#include "platform/gui/KeyRepeatRules.h"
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

// A key as the program has seen it go down and up, through the events the toolkit delivered.
struct HeldKey {
  bool down = false;
  bool escape = false;
  // Shift, Control, Alt and the like: a modifier held is no key to wait for.
  bool modifier = false;
  // The number of the press that holds it down (KeyRepeatRules).
  unsigned press = 0;
  // The modifiers its press carried, and its release since (the state as each went).
  Qt::KeyboardModifiers modifiers;
};

// A press as the X server sent it, told from a repeat when the toolkit read it: the toolkit drops
// some key events before it delivers them (those for a window a modal dialog blocks, a release
// among them), so repeats are told by the server's own sequence.
struct ServerPress {
  unsigned keycode = 0;
  unsigned long time = 0;
  bool repeat = false;
  unsigned press = 0;         // the number of the press that holds the key down
  bool afterRelease = false;  // KeyRepeatRules::Press
};

// A key or mouse-button event being handled: the modifiers it carries, and the key it is of.
struct Handled {
  const QEvent* event = nullptr;
  Qt::KeyboardModifiers modifiers;
  std::optional<std::uint64_t> key;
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
  // Which presses repeat a key held: the keys as the X server sent them (by ServerKey), and those
  // the toolkit delivers from elsewhere (by KeyId).
  KeyRepeatRules rules{KeyRepeatRules::Marks::Times};
  // On X, the presses read and not yet delivered (the newest last, the oldest dropped beyond
  // kServerPresses).
  std::deque<ServerPress> serverPresses;
  std::unique_ptr<QAbstractNativeEventFilter> serverKeyLog;
  // The newest press when the keyboard last went to another control or window: no repeat of a
  // press up to this one is delivered, so what opened there answers only keys pressed after.
  unsigned pressesBeforeFocus = 0;
  // The modifiers the newest key or mouse-button event carries, a modifier key's own change
  // included (the toolkit's QKeyEvent::modifiers() of a modifier key is the state after it).
  Qt::KeyboardModifiers modifiers;
  // The key and mouse-button events being handled, outermost first.
  std::vector<Handled> handling;
  // The X library's connection the toolkit opened, on X; not ours to close.
  void* x11 = nullptr;
  // On X, the program's windows that tell the keys down as the keyboard comes to them
  // (X11Keyboard::ReportKeymapOnFocus), and whether that report is due: it follows the FocusIn.
  std::set<unsigned long> keymapWindows;
  bool keymapDue = false;
  // The keys kept out while dialogs are up (HeldKeysKeptOut), by KeyId, and how many guards are
  // alive.
  std::vector<std::uint64_t> keptOut;
  int keepingOut = 0;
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

// A key delivered by the toolkit: by the window system's scan code (an X key code, on X), or by the
// toolkit's key code for an event without one.
std::uint64_t KeyId(const QKeyEvent& key) {
  if (key.nativeScanCode() != 0) return (std::uint64_t{1} << 32) | key.nativeScanCode();
  return static_cast<std::uint32_t>(key.key());
}

// KeyId of a key the toolkit delivers from the X server, by its key code.
std::uint64_t DeliveredKey(unsigned keycode) { return (std::uint64_t{1} << 32) | keycode; }

// A key as the X server sent it, by its key code.
std::uint64_t ServerKey(unsigned keycode) { return (std::uint64_t{2} << 32) | keycode; }

// The X key code a key is named by; nullopt for a key named by the toolkit's key code.
std::optional<unsigned> KeycodeOf(std::uint64_t key) {
  if ((key >> 32) == 0) return std::nullopt;
  return static_cast<unsigned>(key & 0xFFFFFFFFU);
}

bool IsModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
      return true;
    default:
      return false;
  }
}

// More than the presses the toolkit can hold back between reading and delivering them.
constexpr std::size_t kServerPresses = 64;

// The keyboard came back to a window of the program (on X), these key codes down at that moment:
// the server's repeat is asked again (the user may have changed it meanwhile), and each key is
// taken at the server's word. One let go while another client held the keyboard (a grab, whose
// releases never reach the program) counts as let go, so that its next press is one, and is kept
// out no longer; one down, seen going down or not, repeats with its next press.
void KeyboardCameBack(const std::vector<unsigned>& down) {
  auto& s = State();
  if (const auto rate = X11Keyboard::RepeatRate(s.x11))
    s.rules.SetTiming(KeyRepeatRules::Timing{rate->delayMs, rate->intervalMs});
  std::vector<KeyRepeatRules::Key> serverDown;
  serverDown.reserve(down.size());
  for (const unsigned keycode : down) serverDown.push_back(ServerKey(keycode));
  s.rules.KeyboardBack(serverDown);
  // A key named by the toolkit's key code alone (a test's or a script's input) is none of the
  // server's to answer for.
  const auto letGo = [&down](std::uint64_t key) {
    const std::optional<unsigned> keycode = KeycodeOf(key);
    return keycode && std::find(down.begin(), down.end(), *keycode) == down.end();
  };
  for (auto& [key, held] : s.keys) {
    if (held.down && letGo(key)) held.down = false;
  }
  std::erase_if(s.keptOut, letGo);
}

// Follows the keys as the X server sends them, as the toolkit reads them: each press is judged
// then, by the server's times (KeyRepeatRules), and the keyboard's coming back is heard with the
// keys down at that moment.
class ServerKeyLog : public QAbstractNativeEventFilter {
public:
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override {
    (void)result;
    if (eventType != "xcb_generic_event_t") return false;
    auto& s = State();
    if (const std::optional<unsigned long> window = X11Keyboard::KeyboardCameTo(message)) {
      // A window that tells the keys down has them told right behind; one that does not (made
      // where the program could not ask, or asked too late) is asked now, for the next time, and
      // the server is asked what is down: as it is by now, which is the best there is.
      s.keymapDue = s.keymapWindows.contains(*window);
      if (!s.keymapDue) {
        KeyboardCameBack(X11Keyboard::KeycodesDown(s.x11, true));
        if (X11Keyboard::ReportKeymapOnFocus(s.x11, *window)) s.keymapWindows.insert(*window);
      }
      return false;
    }
    if (const std::optional<std::vector<unsigned>> keymap = X11Keyboard::KeymapOf(message)) {
      if (s.keymapDue) KeyboardCameBack(*keymap);
      s.keymapDue = false;
      // The toolkit never asked for it.
      return true;
    }
    const std::optional<X11Keyboard::KeyEvent> event = X11Keyboard::KeyEventOf(message);
    if (!event) return false;
    if (s.keymapDue) {
      // The server told nothing (it always does, right behind): asked now.
      s.keymapDue = false;
      KeyboardCameBack(X11Keyboard::KeycodesDown(s.x11, true));
    }
    if (!event->press) {
      s.rules.Released(ServerKey(event->keycode), event->time);
      return false;
    }
    const KeyRepeatRules::Press press = s.rules.Pressed(ServerKey(event->keycode), event->time, false);
    if (s.serverPresses.size() == kServerPresses) s.serverPresses.pop_front();
    s.serverPresses.push_back({event->keycode, event->time, press.repeat, press.number, press.afterRelease});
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
void KeyboardChangedHands() { State().pressesBeforeFocus = State().rules.Presses(); }

// A key let go while another program has the keyboard is never reported here: one held as the
// program lost the keyboard counts as let go, or a wait for Esc's release would wait on until the
// next press.
void LetGoOfEveryKey() {
  auto& s = State();
  s.keys.clear();
  s.keptOut.clear();
  s.rules.LetGoOfEveryKey();
  s.modifiers = Qt::NoModifier;
  KeyboardChangedHands();
}

// A key event as followed: whether it goes to no one (a repeat of a press made before the keyboard
// changed hands), and, for a press, whether it follows the key's release (KeyRepeatRules::Press).
struct Followed {
  bool toNoOne = false;
  bool afterRelease = false;
};

// Follows a key event before it is delivered, noting for its handler whether it is a repeat
// (Keyboard::KeyRepeats).
Followed FollowKey(const QKeyEvent& event) {
  auto& s = State();
  s.modifiers = event.modifiers();
  const unsigned long time = event.timestamp();
  const std::uint64_t id = KeyId(event);
  HeldKey& held = s.keys[id];
  held.escape = event.key() == Qt::Key_Escape;
  held.modifier = IsModifierKey(event.key());
  if (event.type() == QEvent::KeyRelease) {
    // A release the toolkit found followed at once by its press (X's repeat, as a pair) is none.
    const bool repeat = event.isAutoRepeat();
    if (!repeat) {
      held.down = false;
      held.modifiers |= event.modifiers();
      s.rules.Released(id, time);
    }
    Keyboard::NoteKeyEvent(repeat);
    return {};
  }
  // The toolkit marks a press of X as a repeat only when the press is in its queue already as it
  // handles the release before it; on a busy machine it is not, and the release looks like the key
  // let go. A press from the X server was judged as the toolkit read it.
  bool repeat = event.isAutoRepeat();
  bool afterRelease = false;
  if (const std::optional<ServerPress> server = TakeServerPress(event)) {
    repeat = repeat || server->repeat;
    held.press = server->press;
    afterRelease = !repeat && server->afterRelease;
  } else {
    const KeyRepeatRules::Press press = s.rules.Pressed(id, time, repeat);
    repeat = press.repeat;
    held.press = press.number;
    afterRelease = press.afterRelease;
  }
  held.down = true;
  if (!repeat) held.modifiers = event.modifiers();
  Keyboard::NoteKeyEvent(repeat);
  return {repeat && held.press <= s.pressesBeforeFocus, afterRelease};
}

// Whether a key event is of a key kept out (HeldKeysKeptOut), which then goes to no one: every
// event of the key until it is let go. Its release ends it; so does a press that follows its
// release in the window system's own sequence (`followed`), whose release the toolkit did not
// deliver (it was for a window the dialog blocks): that press is the user's, given anew. A press
// that is no repeat by its time alone (a repeat late past its due) stays out.
bool KeptOut(const QKeyEvent& event, const Followed& followed) {
  auto& kept = State().keptOut;
  const auto at = std::find(kept.begin(), kept.end(), KeyId(event));
  if (at == kept.end()) return false;
  if (event.type() == QEvent::KeyRelease) {
    // A release the toolkit found followed at once by its press (X's repeat, as a pair) is none.
    if (!event.isAutoRepeat()) kept.erase(at);
    return true;
  }
  if (followed.afterRelease) {
    kept.erase(at);
    return false;
  }
  return true;
}

// On X, each top-level window of the program's is asked as it is made to tell the keys down
// whenever the keyboard comes to it; a window going is forgotten.
void FollowSurface(QObject* receiver, const QPlatformSurfaceEvent& event) {
  auto& s = State();
  if (s.x11 == nullptr || !receiver->isWindowType()) return;
  auto* window = static_cast<QWindow*>(receiver);
  if (!window->isTopLevel() || window->type() == Qt::Desktop || window->type() == Qt::ForeignWindow) return;
  const unsigned long id = window->winId();
  if (event.surfaceEventType() == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
    s.keymapWindows.erase(id);
  } else if (X11Keyboard::ReportKeymapOnFocus(s.x11, id)) {
    s.keymapWindows.insert(id);
  }
}

// Follows the keys and the mouse button for the keyboard provider and the window classes, and
// keeps a key held down since before the keyboard changed hands (a pop-up, a question or a dialog
// took it) from pressing anything there with its repeats; its release is delivered. A key kept out
// (HeldKeysKeptOut) reaches no one at all until it is let go.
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
    if (type == QEvent::PlatformSurface) FollowSurface(receiver, *static_cast<QPlatformSurfaceEvent*>(event));
    // The toolkit hands a window's input event on to the widget it is for: one event, followed once.
    if (!IsInput(type) || std::any_of(s.handling.begin(), s.handling.end(),
                                      [event](const Handled& handled) { return handled.event == event; }))
      return QApplication::notify(receiver, event);
    const auto& input = *static_cast<QInputEvent*>(event);
    Handled handled{event, input.modifiers(), std::nullopt};
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
      const auto& key = static_cast<const QKeyEvent&>(input);
      handled.key = KeyId(key);
      // A key event the program sends on its own is one followed already, handed on (the page
      // engine gives the keys its page leaves to the view's holder, as copies, later): not followed
      // again, but the modifiers it carries were held with it all the same.
      if (event->spontaneous() || s.injecting != 0) {
        const Followed followed = FollowKey(key);
        if (followed.toNoOne || KeptOut(key, followed)) return true;
      }
    } else {
      s.modifiers = input.modifiers();
      s.mouseDown = type != QEvent::MouseButtonRelease;
    }
    s.handling.push_back(handled);
    const ScopeExit done([&s] { s.handling.pop_back(); });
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
// a key whose release went elsewhere (to another window, or to a window that has gone); offscreen,
// the record of the newest event. While a key or a click is being handled, those its own events
// carry count as well: its press's, and a key's release's once it was let go (a Back made as Esc
// goes up). A chord typed faster than the program reads it (Alt+Esc as one, sent by a remote
// desktop or a macro: Alt let go before Esc is handled, or before Esc's Back runs) was held with
// its key, whatever came after.
Qt::KeyboardModifiers HeldModifiers() {
  const auto& s = State();
  Qt::KeyboardModifiers held =
      WindowSystemKeyboard() ? QGuiApplication::queryKeyboardModifiers() : s.modifiers;
  for (const Handled& handled : s.handling) {
    held |= handled.modifiers;
    if (!handled.key) continue;
    if (const auto at = s.keys.find(*handled.key); at != s.keys.end()) held |= at->second.modifiers;
  }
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
  const bool paired = !X11Keyboard::DetectRepeats(s.x11);
  s.rules.SetPairedRepeats(paired);
  const std::optional<X11Keyboard::Repeat> rate = X11Keyboard::RepeatRate(s.x11);
  if (rate) s.rules.SetTiming(KeyRepeatRules::Timing{rate->delayMs, rate->intervalMs});
  const KeyRepeatRules::Timing timing = s.rules.CurrentTiming();
  s.keyRepeatReport =
      std::string(paired ? "Keyboard: the X server sends a held key's repeats as a release and a "
                           "press; a press at its release's time repeats the key"
                         : "Keyboard: the X server sends a held key's repeats as presses alone") +
      "; repeats " + (rate ? "" : "(the server does not say; taken as) ") + "after " +
      std::to_string(timing.delayMs) + " ms, every " + std::to_string(timing.intervalMs) + " ms";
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
    // X, and the inputs a test sends as X does, may send a held key's repeats unmarked; other
    // window systems mark each.
    s.rules = KeyRepeatRules(WindowSystemKeyboard() && QGuiApplication::platformName() != QLatin1String("xcb")
                                 ? KeyRepeatRules::Marks::Trusted
                                 : KeyRepeatRules::Marks::Times);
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
    s.rules = KeyRepeatRules(KeyRepeatRules::Marks::Times);
    s.keys.clear();
    s.serverPresses.clear();
    s.x11 = nullptr;
    s.keymapWindows.clear();
    s.keymapDue = false;
    s.keptOut.clear();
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

HeldKeysKeptOut::HeldKeysKeptOut() {
  auto& s = State();
  ++s.keepingOut;
  // The keys down now, named as the toolkit's key events of them are (KeyId): on X by the server's
  // word, which knows a key held since before the program had the keyboard; elsewhere as the key
  // events delivered tell.
  std::vector<std::uint64_t> down;
  if (s.x11 != nullptr) {
    for (const unsigned keycode : X11Keyboard::KeycodesDown(s.x11, false))
      down.push_back(DeliveredKey(keycode));
  } else {
    for (const auto& [key, held] : s.keys) {
      if (held.down && !held.modifier) down.push_back(key);
    }
  }
  any_ = !down.empty();
  for (const std::uint64_t key : down) {
    if (std::find(s.keptOut.begin(), s.keptOut.end(), key) == s.keptOut.end()) s.keptOut.push_back(key);
  }
}

HeldKeysKeptOut::~HeldKeysKeptOut() {
  auto& s = State();
  if (--s.keepingOut == 0) s.keptOut.clear();
}

InjectedInput::InjectedInput() { ++State().injecting; }
InjectedInput::~InjectedInput() { --State().injecting; }

void EnsureToolkit() {
  if (!QCoreApplication::instance()) GuiApplication::Install();
}

int RunDialog(QDialog& dialog, const std::function<void()>& opened) {
  bool done = false;
  int result = QDialog::Rejected;
  QObject::connect(&dialog, &QDialog::finished, [&](int r) {
    result = r;
    done = true;
  });
  dialog.open();
  if (opened) opened();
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
