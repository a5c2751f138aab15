#include <memory>
#include <optional>
#include <utility>

#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/ListBox.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Keyboard.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/runtime/Timer.h"
#include "platform/xml/XmlNode.h"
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
  // Esc acts as Back while Back is offered; on the device list, which offers none, Option-Esc
  // is Option-Back all the same: the rescan. Option is read with the key, while it is held: by
  // the time Esc is let go it may be let go too.
  const bool rescan =
      screens::IsScreen(CurrentNavName(), screens::kListDevices) && Keyboard::AsyncOptionKey();
  // The preferences hide Back: they are left only by Apply, and Esc there does nothing.
  const bool backOffered = BackBtn->Visible() || rescan;
  if (IsWorking()) {
    // The cover, once up, takes its own keys.
    if (is_screenshow_visible()) return false;
    if (m_workDepth == 0 && !is_cover_pending() && Database::HandlingEventsInQuery()) {
      // No work runs, only a query that hands out events (a list's paint looking a contact up):
      // no cover will come to take a key. Esc stops the query, and its Back waits for the query
      // to return.
      if (m_escAfterQuery) return true;
      // Read now, while the Esc's own events are handled, and again as the key is let go (each
      // turn until then, as WaitForEscRelease looks): Back runs once they are long gone, when the
      // keyboard may hold another chord. A Back that goes at the press reads Option at the press.
      m_escAfterQuery = EscAfterQuery{
          .back = backOffered,
          .rescan = rescan,
          .given = EscGiven{.option = Keyboard::AsyncOptionKey(),
                            .letGo = release == EscRelease::Now,
                            .screen = currentNavNode},
          .release = release,
      };
      if (!m_escAfterQueryTimer)
        m_escAfterQueryTimer = std::make_shared<Timer>([this] { EscBackOnceQueryEnded(); });
      m_escAfterQueryTimer->SetPeriod(0);
      m_escAfterQueryTimer->SetMode(TimerMode::Single);
      Logging::WriteLog(
          backOffered ? "Main.Event_KeyDown: Esc stops the query under way and goes Back once it has ended"
                      : "Main.Event_KeyDown: Esc stops the query under way",
          Logging::kLevelAlways);
      return true;
    }
    // A build runs and its cover is still waiting for its delay: Esc stops the build, as it does
    // on the cover. Going Back from inside the build would leave its page shown on another screen.
    m_isEscPressed = true;
    Logging::WriteLog("Main.Event_KeyDown: Esc stops the work before its cover is up", Logging::kLevelAlways);
    return true;
  }
  // An Esc pressed while the Back of an earlier one waits for its key to be let go or for a query
  // to end, or runs, is part of that Back: it starts none of its own.
  if (m_escGoingBack || m_escAfterQuery) return true;
  if (!backOffered) return false;
  EscBack(rescan, release);
  return true;
}

void Main::EscBack(bool rescan, EscRelease release, const std::optional<EscGiven>& given) {
  const auto keepAlive = Window::ExistingInstance<Main>();
  m_escGoingBack = true;
  const ScopeExit backDone([this] { m_escGoingBack = false; });
  bool wentBack = false;
  std::optional<EscGiven> esc = given;
  const auto back = [this, rescan, release, &esc, &wentBack] {
    if (release == EscRelease::Await) {
      WaitForEscRelease();
      if (esc) NoteEscLetGo(*esc);
      // Events ran while the key was held: Back goes only where it is offered still.
      if (!EscBackOffered(rescan)) {
        Logging::WriteLog("Main.Event_KeyDown: Back is no longer offered once Esc is let go",
                          Logging::kLevelAlways);
        return;
      }
    }
    if (esc && !OnScreenGiven(*esc)) {
      Logging::WriteLog("Main.Event_KeyDown: the screen Esc was given on has gone: its Back is dropped",
                        Logging::kLevelAlways);
      return;
    }
    if (rescan) {
      UI_Rescan();
    } else {
      const std::optional<bool> outer =
          std::exchange(m_backOption, esc ? std::optional<bool>(esc->option) : m_backOption);
      const ScopeExit optionDone([this, outer] { m_backOption = outer; });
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
}

void Main::EscBackOnceQueryEnded() {
  if (!m_escAfterQuery) return;
  NoteEscLetGo(m_escAfterQuery->given);
  // The query's caller may still be under way in another query (the paint's next row) or work
  // may have begun: both are stopped by the stop check while the flag is up, and Back waits for
  // them to end.
  if (!Application::Quitting() &&
      (Database::HandlingEventsInQuery() || m_workDepth > 0 || is_cover_pending())) {
    m_escAfterQueryTimer->SetMode(TimerMode::Single);
    return;
  }
  const EscAfterQuery esc = *std::exchange(m_escAfterQuery, std::nullopt);
  if (!esc.back) return;
  // What came up since is what the user now answers, and Back may no longer be offered where
  // the query has left the window, or the window has gone from the screen the Esc was given on (a
  // Back click handled in the query's turn has done what the Esc asked): the Back is dropped.
  if (Application::Quitting() || m_escGoingBack || is_screenshow_visible() || DialogBG->Visible() ||
      PopCanvas->Visible() || !EscBackOffered(esc.rescan) || !OnScreenGiven(esc.given)) {
    Logging::WriteLog("Main.Event_KeyDown: the Back of an Esc that stopped a query is dropped",
                      Logging::kLevelAlways);
    return;
  }
  EscBack(esc.rescan, esc.release, esc.given);
}

bool Main::EscBackOffered(bool rescan) const {
  if (Application::Quitting() || IsWorking()) return false;
  if (rescan) return screens::IsScreen(CurrentNavName(), screens::kListDevices);
  return BackBtn->Visible();
}

void Main::NoteEscLetGo(EscGiven& given) {
  if (given.letGo || Keyboard::AsyncKeyDown(Keyboard::kEscapeKeyCode)) return;
  given.letGo = true;
  given.option = given.option || Keyboard::AsyncOptionKey();
}

bool Main::OnScreenGiven(const EscGiven& given) const {
  return currentNavNode && given.screen && currentNavNode->SameNode(given.screen);
}

bool Main::OptionForBack() const {
  if (m_backOption) return *m_backOption;
  return Keyboard::AsyncOptionKey();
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
