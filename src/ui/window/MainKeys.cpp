#include "log/Logging.h"
#include "platform/gui/ListBox.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Keyboard.h"
#include "platform/runtime/ScopeExit.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv {

bool Main::Event_KeyDown(const std::string& key) {
  if (key != mainsupport::kKeyEsc) return false;
  return EscAsBack(EscRelease::Await);
}

bool Main::EscAsBack(EscRelease release) {
  // A held Esc is one press: it did what it does when it went down, and the repeats the window
  // system sends while it stays down do nothing more (no second Back, no stop of work begun since).
  if (Keyboard::KeyRepeats()) return true;
  if (IsWorking()) {
    // The cover, once up, takes its own keys.
    if (is_screenshow_visible()) return false;
    // A build runs and its cover is still waiting for its delay: Esc stops the build, as it does
    // on the cover. Going Back from inside the build would leave its page shown on another screen.
    m_isEscPressed = true;
    Logging::WriteLog("Main.Event_KeyDown: Esc stops the work before its cover is up", Logging::kLevelAlways);
    return true;
  }
  // An Esc pressed while the Back of an earlier one waits for its key to be let go, or runs, is
  // part of that Back: it starts none of its own.
  if (m_escGoingBack) return true;
  // Esc acts as Back while Back is offered; on the device list, which offers none, Option-Esc
  // is Option-Back all the same: the rescan. Option is read with the key, while it is held: by
  // the time Esc is let go it may be let go too.
  const bool rescan =
      screens::IsScreen(CurrentNavName(), screens::kListDevices) && Keyboard::AsyncOptionKey();
  // The preferences hide Back: they are left only by Apply, and Esc there does nothing.
  if (!BackBtn->Visible() && !rescan) return false;
  const auto keepAlive = Window::ExistingInstance<Main>();
  m_escGoingBack = true;
  const ScopeExit backDone([this] { m_escGoingBack = false; });
  bool wentBack = false;
  const auto back = [this, rescan, release, &wentBack] {
    if (release == EscRelease::Await) {
      WaitForEscRelease();
      // Events ran while the key was held: Back goes only where it is offered still.
      if (!EscBackOffered(rescan)) {
        Logging::WriteLog("Main.Event_KeyDown: Back is no longer offered once Esc is let go",
                          Logging::kLevelAlways);
        return;
      }
    }
    if (rescan) {
      UI_Rescan();
    } else {
      UI_BtnBack();
    }
    wentBack = true;
  };
  if (BackBtn->Visible()) {
    mainsupport::PressButton(*BackBtn, back);
  } else {
    back();
  }
  if (wentBack) UI_DataboxShow(true);
  return true;
}

bool Main::EscBackOffered(bool rescan) const {
  if (Application::Quitting() || IsWorking()) return false;
  if (rescan) return screens::IsScreen(CurrentNavName(), screens::kListDevices);
  return BackBtn->Visible();
}

void Main::Event_MouseMove(int x, int y) {
  if (!PopCanvas->Visible()) return;
  const int top = PopDown->Top();
  const int left = PopDown->Left();
  const int bottom = top + PopDown->Height();
  const int right = left + PopDown->Width();
  if (!(x > left && x < right)) return;
  if (y < top) {
    PopDown->SetScrollPosition(std::max(PopDown->ScrollPosition() - 1, 0));
  } else if (y > bottom) {
    const int rh = PopDown->RowHeight();
    const int rows = rh > 0 ? PopDown->Height() / rh : 0;
    // A list shorter than the menu has no further page: the position stays at 0.
    PopDown->SetScrollPosition(
        std::max(std::min(PopDown->ScrollPosition() + 1, PopDown->ListCount() - rows), 0));
  }
}

void Main::Event_MouseDrag(int x, int y) {
  (void)x;
  (void)y;
  if (Scroller->Visible()) Display_UpdateScroll();
}

}  // namespace qrv
