/*
 * Takes a hold on the window's cover when constructed and gives it back once, through Release,
 * Lapse or destruction, whichever comes first.
 */
#include "ui/window/CoverHold.h"

#include <exception>

#include "log/Logging.h"
#include "ui/window/Main.h"

namespace qrv {

CoverHold::CoverHold(Main& window, Kind kind, int delayMs)
    : window_(std::static_pointer_cast<Main>(window.shared_from_this())), kind_(kind) {
  window.HoldCover(kind, delayMs);
}

CoverHold::~CoverHold() {
  try {
    Release();
  } catch (const std::exception& e) {
    Logging::WriteFailure("CoverHold: the working cover could not be taken down", e);
  }
}

void CoverHold::Release() { LetGo(true); }

void CoverHold::Lapse() { LetGo(false); }

void CoverHold::LetGo(bool lower) {
  if (!held_) return;
  // Cleared before the call, so that neither re-entry nor an exception from LetGoOfCover lets the
  // hold be given back twice.
  held_ = false;
  if (const std::shared_ptr<Main> window = window_.lock()) window->LetGoOfCover(kind_, lower);
}

}  // namespace qrv
