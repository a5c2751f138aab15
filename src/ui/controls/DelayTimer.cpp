#include "ui/controls/DelayTimer.h"

#include "platform/runtime/Application.h"
#include "ui/window/Main.h"

namespace qrv {

void DelayTimer::Action() {
  // Over the whole window, not below the bar; then let the window draw it before going on.
  MainWindow().UI_ScreenShow(Variant(true), false);
  Application::DoEvents(-1);
}

}  // namespace qrv
