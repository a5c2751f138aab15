/*
 * Matches the raising of the window's cover with at most one lowering, by Lower or else by the
 * destructor.
 */
#include "ui/window/WorkCover.h"

#include <exception>

#include "log/Logging.h"
#include "ui/window/Main.h"

namespace qrv {

WorkCover::WorkCover(Main& window, int delayMs) : window_(window) { window_.RaiseWorkCover(delayMs); }

WorkCover::~WorkCover() {
  try {
    Lower();
  } catch (const std::exception& e) {
    Logging::WriteFailure("WorkCover: the working cover could not be taken down", e);
  }
}

void WorkCover::Lower() {
  if (!up_) return;
  // Cleared before the call, so a lowering that throws is not tried again.
  up_ = false;
  window_.LowerWorkCover();
}

}  // namespace qrv
