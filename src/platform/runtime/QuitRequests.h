#pragma once

namespace qrv {

// Requests from outside the program to end it (SIGTERM, the desktop session ending), turned into
// an ordinary Application::Quit(0) on the main context, so they take the same path as the Quit
// menu item: the windows may refuse, the Close event runs, the files are saved.
//
// Application::Run watches SIGTERM while it runs (and puts the signal's previous disposition back
// when it returns). The signal handler only writes one byte into a pipe; the next DoEvents on the
// main context reads it and asks for the quit. An event pump that may block watches
// WakeDescriptor() so that the signal ends its wait.
class QuitRequests {
public:
  // Starts or stops watching SIGTERM. Main context only; Start is safe to call again.
  static void Start();
  static void Stop();
  static bool Watching();

  // The read end of the pipe, for an event pump to wait on; -1 when not watching.
  static int WakeDescriptor();

  // The desktop session is ending (from the toolkit's session-management event): a quit is asked
  // for at the next DoEvents, as for SIGTERM.
  static void SessionEnding();

  // Main context: when a request arrived, empties the pipe and asks the running application to
  // quit; answers whether it did. A request that comes while no application runs is dropped.
  static bool DeliverPending();
  // Empties the pipe into the pending flag without acting on it (for the pump's watcher, which
  // must not leave the pipe readable).
  static void Collect();
};

}  // namespace qrv
