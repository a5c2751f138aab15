#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace qrv {

// The framework's application object: the program's App derives from it. At most one exists at
// a time (a second one raises UnsupportedOperationException); Current() reaches it.
class Application {
public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The application object; nullptr when none exists.
  static Application* Current();

  // The event loop: the Open event, then DoEvents until a quit is asked for or nothing could
  // ever run again (Scheduler::IsIdle: no event pump, no timer on, no thread that could run;
  // once the window half installs its pump only Quit ends the loop), then the Close event.
  // Threads still alive after Close are killed, so their stacks unwind before the program ends.
  // An exception escaping Open or Close goes to UnhandledException like any other. Returns the
  // exit code given to Quit (0 when the loop ended by itself). Not re-entrant.
  int Run();

  // Asks the loop to end after the current round; the exit code is what Run returns. Code after
  // the call goes on running until it returns to the loop. With a quit hook installed the hook
  // runs first, QuitRequested already true: when it answers false the quit is dropped (the flag
  // and the exit code are as before). A Quit made while the hook runs (from a window's Close
  // event, say) joins the quit under way; its exit code counts only when that one's was 0.
  void Quit(int exitCode = 0);
  bool QuitRequested() const { return quitRequested_; }
  // Whether there is an application and it has been asked to quit: the one question every modal
  // wait, long query and window close asks, so that a quit is not held up by work or by a
  // question nobody will answer. False without an application.
  static bool Quitting();
  int ExitCode() const { return exitCode_; }

  // Lets pending events, due timers and the other threads run once (see Scheduler).
  static void DoEvents(int waitMs = -1);
  // Gives the other cooperative threads a turn (see Scheduler).
  static void YieldToNextThread();

  // The program's arguments, argv[0] (the program's path) first, as main received them.
  static void SetArguments(int argc, const char* const* argv);
  static void SetArguments(std::vector<std::string> arguments);
  static const std::vector<std::string>& Arguments();
  // The arguments joined by single blanks, the program's path first; "" until they are set.
  static std::string CommandLine();

  // The full path of the running executable; IOException when the system cannot tell.
  static std::string ExecutableFile();

  // The window half's part of every quit: it lets each open window refuse the quit and, when
  // none does, closes them; it answers false when the quit is refused. An empty function
  // removes it.
  using QuitHook = std::function<bool()>;
  static void SetQuitHook(QuitHook hook);

  // Runs after each turn of Run's own loop, and once after its Close event: there no event
  // handler and no modal wait is on the stack. An empty function removes it.
  using LoopTurnHook = std::function<void()>;
  static void SetLoopTurnHook(LoopTurnHook hook);

protected:
  // The events. Open runs first in Run; Close runs last. UnhandledException receives an
  // exception that nothing caught (from a thread body, a timer action, an event handler, Open
  // or Close) and answers true when it counts as handled; the default answers false.
  virtual void Open() {}
  virtual void Close() {}
  virtual bool UnhandledException(const std::exception& exception);

private:
  friend class Scheduler;

  bool quitRequested_ = false;
  int exitCode_ = 0;
  bool running_ = false;
  bool quitHookRunning_ = false;
};

}  // namespace qrv
