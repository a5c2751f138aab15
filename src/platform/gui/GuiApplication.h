#pragma once

#include <functional>
#include <string>

namespace qrv {

// The window system under the runtime's event loop. Install() starts the toolkit once (before the
// first window or picture) and plugs it into the scheduler: DoEvents then handles the pending
// window events, waits for them at most until the next timer or sleeping thread is due, and
// gives the threads their turns, so timers keep running on the scheduler's own clock. It also
// gives the Keyboard a provider that reads the real keyboard, and follows every key: a press that
// repeats a key held down is noted as a repeat (Keyboard::KeyRepeats) however the window system
// sends it, and once the keyboard goes to another control or window (a pop-up, a question, a
// dialog), the repeats of a key held since before reach no one until it is pressed anew. On X, the
// keys down as the keyboard comes back from another program are taken as they were at that moment:
// one let go there is let go, one held (seen going down or not) is no new press until let go.
//
// It also puts the windows into every quit: Application::Quit first asks each open window
// CancelClose(appQuitting = true); a window that answers true cancels the quit; otherwise every
// open window closes (its Close event runs) before the loop ends.
//
// Every event handler, paint event and menu action that our window classes call runs through
// Guard: an exception that escapes it, of whatever type, goes to the unhandled-exception route of
// the runtime (Application::UnhandledException) and the loop goes on. Inside a thread, one that
// is no std::exception goes on to the runtime's guard of the thread's turn, which reports it the
// same way unless it is the kill that unwinds the thread.
class GuiApplication {
public:
  // Starts the toolkit (once) and installs the event pump and the keyboard provider. Safe to call
  // again, also after Scheduler::ResetForTesting removed the pump.
  static void Install();
  static bool IsInstalled();
  // Registers a step that must run before the toolkit starts (a web engine's URL schemes are
  // fixed then). Steps run once, in the order registered, at the first Install; one registered
  // after the toolkit started never runs. Meant for static initialisers of the platform's own
  // libraries.
  static void BeforeStart(void (*step)());
  // Ends the toolkit: every window and web view must be gone. For the end of a test program.
  static void Shutdown();

  // Runs fn; an exception escaping it is reported as unhandled and fallback is returned.
  template <class R>
  static R Guard(const std::function<R()>& fn, R fallback) {
    R result = fallback;
    GuardVoid([&] { result = fn(); });
    return result;
  }
  static void GuardVoid(const std::function<void()>& fn);

  // The application's EnableMenuItems event: the program's part of every menu-enable pass, run
  // after the window's own EnableMenuItems. An empty function removes it.
  static void SetEnableMenuItems(std::function<void()> handler);
  // Runs the application's EnableMenuItems event (guarded); nothing when there is none.
  static void EnableMenuItems();

  // How deep the window events are being handled (0 outside any handler); for tests of nesting.
  static int PumpDepth();

  // What the window system was asked about held keys, for the log: on X, whether the server sends
  // a held key's repeats as presses alone; "" elsewhere.
  static std::string KeyRepeatReport();
};

}  // namespace qrv
