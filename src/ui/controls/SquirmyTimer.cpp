/*
 * A tick counts the busy bar down; -16 wraps to -1 because painting 0 stops the timer.
 */
#include "ui/controls/SquirmyTimer.h"

#include "ui/controls/Required.h"
#include "ui/controls/iProgress.h"
#include "ui/window/Main.h"

namespace qrv {

void SquirmyTimer::Action() {
  iProgress& bar = Required(MainWindow().ProgressBar1, "ProgressBar1");
  bar.value = bar.value == -16 ? -1 : bar.value - 1;
  bar.Refresh(false);
}

}  // namespace qrv
