/*
 * Ties the window's working cover to a scope and paces the progress display and event handling of
 * a long build, whose loop calls the pump for its items and stops when told to.
 */
#include "views/messages/CoverGuard.h"

#include <exception>

#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Scheduler.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

constexpr double kPumpMicroseconds = 20000;

}  // namespace

CoverGuard::CoverGuard(Main& window, const Variant& request) : window_(window) {
  if (request.Type() == Variant::TypeBoolean) {
    window_.UI_ScreenShow(request, false);
  } else {
    window_.UI_ScreenShow(request.IntegerValue());
  }
}

CoverGuard::~CoverGuard() {
  // An exception leaving a destructor would end the program, so it is logged instead.
  try {
    Lower();
  } catch (const std::exception& e) {
    Logging::WriteFailure("Messages: the working cover could not be taken down", e);
  }
}

void CoverGuard::Lower() {
  if (!up_) return;
  // Cleared first, so that the destructor does not try again if the call below throws.
  up_ = false;
  window_.UI_ScreenShow(Variant(false), false);
}

WorkPump::WorkPump(Main& window) : window_(window), last_(Scheduler::Microseconds()) {}

bool WorkPump::Tick(long long done, long long total) {
  const double now = Scheduler::Microseconds();
  if (now - last_ >= kPumpMicroseconds) {
    last_ = now;
    // Without a total there is no percentage; 50 of 200 shows 25.
    if (total > 0)
      window_.UI_BarStatus(Variant(100.0 * static_cast<double>(done) / static_cast<double>(total)));
    Application::DoEvents(-1);
  }
  const Application* app = Application::Current();
  return !window_.isEscPressed() && !(app && app->QuitRequested());
}

}  // namespace qrv
