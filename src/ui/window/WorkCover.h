#pragma once

#include "ui/window/CoverHold.h"

namespace qrv {

class Main;

// The working cover over the window for the length of one piece of long work: a screen being
// built, an export, a listing, a clone. Up when made (at once, or only once the work has lasted
// delayMs), down when it goes out of scope, whichever way the work ends (return, stop, exception),
// or earlier by Lower; a question or notice that still holds the cover then keeps it up for
// itself (CoverHold).
//
// Covers nest: work that runs inside other covered work (an export started from a screen's
// question, a listing inside a pick) raises nothing more, and taking its cover down leaves the
// outer one up until the outer work ends. Esc pressed on the cover stays set until the outermost
// cover goes down, so every loop of the work sees it.
class WorkCover {
public:
  explicit WorkCover(Main& window, int delayMs = 0) : hold_(window, CoverHold::Kind::Work, delayMs) {}

  // Takes this cover down now; the end of the scope then does nothing more.
  void Lower() { hold_.Release(); }

private:
  CoverHold hold_;
};

}  // namespace qrv
