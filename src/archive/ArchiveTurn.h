#pragma once

#include <functional>

#include "platform/db/Database.h"

namespace qrv {

// The turn on an archive connection. The runs of the archive thread share the one connection,
// and each run is one transaction on it (a savepoint): statements of another run inside it would
// be committed or undone together with it. So a run holds the connection's turn for its whole
// length, and whatever else needs the connection whole (the move to disk) holds the turn as well;
// everyone else waits for it.
//
// Taking the turn waits, yielding to the other cooperative threads (and pumping the
// application's events when asked), until its holder gives it back. The wait is bounded by the
// holder: it gives up, and the turn is not taken, when the holder cannot give it back while the
// caller waits (the caller's own thread holds it, or the holding thread is suspended or gone).
class ArchiveTurn {
public:
  ArchiveTurn(const Database& archive, bool pumpEvents);
  ~ArchiveTurn();
  ArchiveTurn(const ArchiveTurn&) = delete;
  ArchiveTurn& operator=(const ArchiveTurn&) = delete;

  // False when the wait was given up.
  bool Held() const { return held_; }
  // Gives the turn back before the end of the object's life.
  void Release();

  // True while the turn is held by a thread other than the caller's own.
  static bool HeldElsewhere(const Database& archive);

private:
  const Database* archive_;
  bool held_ = false;
};

// Waits, pumping the application's events and yielding to the other cooperative threads, while
// `busy` answers true.
void PumpWhile(const std::function<bool()>& busy);

}  // namespace qrv
