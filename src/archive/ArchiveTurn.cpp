#include "archive/ArchiveTurn.h"

#include <map>
#include <string>

#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Thread.h"

namespace qrv {

namespace {

// The holder of each connection's turn: its thread, nullptr for the main context. Everything
// runs on the cooperative threads of one OS thread, so nothing here is locked. A holder is
// registered only while its ArchiveTurn lives on that thread's stack, and a killed thread
// unwinds its stack, so a registered thread is alive.
std::map<const Database*, Thread*>& Holders() {
  static std::map<const Database*, Thread*> holders;
  return holders;
}

// Whether the holder can still give the turn back while the current thread waits for it.
bool CanEnd(const Thread* holder) {
  if (holder == Thread::Current()) return false;
  if (!holder) return true;  // the main context goes on whenever a thread yields
  const ThreadState state = holder->State();
  return state != ThreadState::Suspended && state != ThreadState::NotRunning;
}

}  // namespace

ArchiveTurn::ArchiveTurn(const Database& archive, bool pumpEvents) : archive_(&archive) {
  for (auto found = Holders().find(archive_); found != Holders().end(); found = Holders().find(archive_)) {
    if (!CanEnd(found->second)) {
      Logging::WriteLog("ArchiveTurn: the archive is held by work that cannot end while this waits",
                        Logging::kLevelAlways);
      return;
    }
    if (pumpEvents) Application::DoEvents(-1);
    Application::YieldToNextThread();
  }
  Holders()[archive_] = Thread::Current();
  held_ = true;
}

ArchiveTurn::~ArchiveTurn() { Release(); }

void ArchiveTurn::Release() {
  if (!held_) return;
  held_ = false;
  Holders().erase(archive_);
}

void PumpWhile(const std::function<bool()>& busy) {
  while (busy()) {
    Application::DoEvents(-1);
    Application::YieldToNextThread();
  }
}

bool ArchiveTurn::HeldElsewhere(const Database& archive) {
  auto found = Holders().find(&archive);
  return found != Holders().end() && found->second != Thread::Current();
}

}  // namespace qrv
