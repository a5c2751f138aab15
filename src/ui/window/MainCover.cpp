#include <algorithm>
#include <memory>
#include <utility>

#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/gui/GroupBox.h"
#include "platform/gui/PixmapShape.h"
#include "platform/runtime/Keyboard.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/DelayTimer.h"
#include "ui/controls/ImageBorder.h"
#include "ui/controls/ProgressWin.h"
#include "ui/controls/SquirmyTimer.h"
#include "ui/controls/iProgress.h"
#include "ui/navigation/NavLog.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/WorkCover.h"
#include "ui/window/WorkPump.h"

namespace qrv {

namespace {

constexpr int kCoverWidth = 640;
constexpr int kCoverHeight = 854;

}  // namespace

bool Main::is_screenshow_visible() const { return WorkingCanvas->Top() < Height(); }

bool Main::is_cover_pending() const { return delayed && delayed->Mode() != TimerMode::Off; }

void Main::Set_is_screenshow_visible(bool visible) { UI_ScreenShow(Variant(visible), false); }

void Main::UI_ScreenShow(bool show) { UI_ScreenShow(Variant(show), false); }

void Main::UI_ScreenShow(int delayMilliseconds) { UI_ScreenShow(Variant(delayMilliseconds), false); }

void Main::UI_ScreenShow(const Variant& request, bool belowBar) {
  try {
    if (delayed) delayed->SetMode(TimerMode::Off);
    const bool isDelay = request.IsNumeric();
    const bool up = isDelay || request.BooleanValue();
    // Only a plain false clears the status line; a delay leaves it as it is.
    if (!isDelay && !up) UI_BarStatus(Variant(0));
    WorkingCanvas->SetWidth(Width());
    WorkingCanvas->SetHeight(Height());
    if (isDelay) {
      delayed = std::make_shared<DelayTimer>();
      delayed->SetPeriod(request.IntegerValue());
      delayed->SetMode(TimerMode::Single);
      return;
    }
    if (MenuItemPtr prefs = mainsupport::FindMenuItem(*this, "PrefsMenu")) {
      prefs->SetAutoEnable(!up);
      prefs->SetEnabled(!up);
    }
    if (!up) ProgressWin::CloseIfVisible();
    if (up == is_screenshow_visible()) {
      // Work that ended before its delayed cover came up may still carry an Esc that stopped it.
      if (!up) m_isEscPressed = false;
      WorkingCanvas->SetVisible(up);
      return;
    }
    if (up) {
      isPrefsBoxEnabled = PrefBox->Enabled();
      PrefBox->SetEnabled(false);
      Databox->SetScrollBarVertical(false);
      m_hasDatabox = is_databox_visible();
      m_hasHTML = is_HTML_visible();
      UI_DataboxShow(false);
      PicturePtr bar = belowBar ? mainsupport::AppPicture("MainNavTop") : nullptr;
      WorkingCanvas->SetTop(bar ? bar->Height() : 0);
      WorkingCanvas->Refresh(true);
      BackBtn->SetEnabled(false);
      ExportBtn->SetEnabled(false);
      Logging::WriteLog(NavLog::kCoverUp, Logging::kLevelAlways);
      // The cover comes up with the picture it was given when it last went down, and what was
      // drawn on it since: a warning draws its picture there for the alert that brings it up.
      if (!WorkingCanvas->Backdrop()) WorkingCanvas->SetBackdrop(WorkingCover());
      if (WorkingCanvas->AcceptFocus()) WorkingCanvas->SetFocus();
      working = true;
      Databox->SetAutoDeactivate(false);
    } else {
      if (ProgressBar1->squirmyTimer) ProgressBar1->squirmyTimer->SetMode(TimerMode::Off);
      Logging::WriteLog(NavLog::kCoverDown, Logging::kLevelAlways);
      // A notice on show goes with the cover, and so does its hold.
      if (m_notice) std::exchange(m_notice, nullptr)->Lapse();
      WorkingCanvas->SetAcceptFocus(true);
      WorkingCanvas->SetTop(Height());
      m_parkedHeight = Height();
      WorkingCanvas->DropGraphics();
      // The next cover starts plain: no burst of a dialog that went down with this one, nor any
      // picture drawn on this one.
      DialogBG->SetVisible(false);
      m_coverUnderAlert.reset();
      WorkingCanvas->SetBackdrop(WorkingCover());
      working = false;
      // A picture drawn on the cover goes with it: the screen it lay over is on show again.
      PictureGone();
      BackBtn->SetEnabled(true);
      ExportBtn->SetEnabled(true);
      UI_BarStatus(Variant(std::string()));
      bplist* prefs = mainsupport::Prefs();
      Databox->SetScrollBarVertical(prefs != nullptr && prefs->KeyValue("/Options/scrl").BooleanValue());
      UI_DataboxShow(m_hasDatabox);
      UI_HTMLShow(m_hasHTML);
      PrefBox->SetEnabled(isPrefsBoxEnabled);
      m_isEscPressed = false;
    }
    WorkingCanvas->SetVisible(up);
  } catch (const std::exception& e) {
    Logging::WriteFailure("! EXCEPTION Display_ScreenShow", e);
  }
}

void Main::HoldCover(CoverHold::Kind kind, int delayMs) {
  ++m_coverHolds;
  if (kind == CoverHold::Kind::Work) {
    // An Esc from before the work began was meant for something else.
    if (m_workDepth++ == 0) m_isEscPressed = false;
    // Work's end takes the cover down, also one that was up before it (a pick's delayed cover).
    m_holdsLowerCover = true;
  }
  if (is_screenshow_visible()) return;
  m_holdsLowerCover = true;
  // The outermost work asks for its cover after its delay; anything else wants it up now.
  if (kind == CoverHold::Kind::Work && delayMs > 0) {
    if (m_workDepth == 1) UI_ScreenShow(delayMs);
    return;
  }
  UI_ScreenShow(Variant(true), false);
}

void Main::LetGoOfCover(CoverHold::Kind kind, bool lower) {
  if (m_coverHolds == 0) return;
  if (kind == CoverHold::Kind::Work && m_workDepth > 0 && --m_workDepth == 0) UI_ProgressBarShow(false);
  if (--m_coverHolds > 0) return;
  if (std::exchange(m_holdsLowerCover, false) && lower) UI_ScreenShow(Variant(false), false);
}

std::unique_ptr<MainServices::Work> Main::StartWork(int delayMs) {
  class Covered final : public Work {
  public:
    Covered(Main& window, int delayMs) : cover_(window, delayMs), pump_(window) {}
    bool Tick(long long done, long long total) override { return pump_.Tick(done, total); }

  private:
    WorkCover cover_;
    WorkPump pump_;
  };
  return std::make_unique<Covered>(*this, delayMs);
}

PicturePtr Main::WorkingCover() {
  auto picture = std::make_shared<Picture>(kCoverWidth, kCoverHeight, 32);
  picture->Graphics().SetForeColor(Color::Black());
  picture->Graphics().FillRect(0, 0, kCoverWidth, kCoverHeight);
  Graphics& mask = picture->Mask()->Graphics();
  if (PicturePtr gradient = mainsupport::AppPicture("GradientA50")) {
    PicturePtr stretched = ImageBorder::StretchImage(gradient, kCoverWidth, kCoverHeight);
    mask.DrawPicture(*stretched, 0, 0);
  } else {
    // Without the shading picture the cover still lets half of the window show through.
    mask.SetForeColor(Color::RGB(128, 128, 128));
    mask.FillRect(0, 0, kCoverWidth, kCoverHeight);
  }
  if (DialogBG->Visible()) {
    if (PicturePtr burst = mainsupport::AppPicture("WorkingBurstMask")) {
      PixmapShape shape(burst);
      shape.SetScale(std::min(0.8, burst->Width() / 640.0));
      mask.DrawObject(shape, static_cast<int>(DialogBG->Left() + DialogBG->Width() / 2.0),
                      static_cast<int>(DialogBG->Top() + DialogBG->Height() / 2.0));
    }
  }
  return picture;
}

bool Main::IsWorking() const {
  return is_screenshow_visible() || is_cover_pending() || Database::HandlingEventsInQuery();
}

void Main::WorkingCanvas_Open() {
  WorkingCanvas->SetBackdrop(WorkingCover());
  // Esc stops the queries of the work under way as well: a count over an endless table would
  // otherwise keep the window covered until its time limit. An Esc that came while a query ran
  // with no cover is asked between that query's turns, where nothing counts as working: it holds
  // until its Back has run.
  Database::SetStopCheck([weak = weak_from_this()] {
    const auto window = std::static_pointer_cast<Main>(weak.lock());
    if (!window) return false;
    return (window->isEscPressed() && window->IsWorking()) || window->m_escAfterQuery.has_value();
  });
}

bool Main::WorkingCanvas_KeyDown(const std::string& key) {
  // A held key did its part when it went down: the repeats of Esc neither dismiss a notice shown
  // since, nor stop work begun since, nor go Back a second time, and those of Return export no
  // second time once the first export's dialog has gone.
  const bool acts =
      key == mainsupport::kKeyEsc || key == mainsupport::kKeyReturn || key == mainsupport::kEndOfLine;
  if (acts && Keyboard::KeyRepeats()) return true;
  if (m_notice &&
      (key == mainsupport::kKeyEsc || key == mainsupport::kKeyReturn || key == mainsupport::kEndOfLine)) {
    DismissNotice();
    return true;
  }
  // A key that comes while work runs (covered work, or a query underneath) belongs to that work:
  // Esc asks it to stop, and no other key goes Back or exports from the middle of it.
  if (m_workDepth > 0 || Database::HandlingEventsInQuery()) {
    if (key == mainsupport::kKeyEsc) m_isEscPressed = true;
    return true;
  }
  if (currentNavNode && screens::IsScreen(currentNavNode->Name(), screens::kPage)) {
    if (key == mainsupport::kKeyEsc) {
      // An Esc that comes while an earlier one's Back runs is part of it.
      if (m_escGoingBack) return true;
      m_escGoingBack = true;
      const ScopeExit backDone([this] { m_escGoingBack = false; });
      mainsupport::PressButton(*BackBtn, [this] { UI_BtnBack(); });
    } else if (key == mainsupport::kKeyReturn || key == mainsupport::kEndOfLine) {
      mainsupport::PressButton(*ExportBtn, [this] { UI_BtnAction(); });
    }
  } else if (key == mainsupport::kKeyEsc) {
    m_isEscPressed = true;
  }
  return true;
}

// A click on the cover is not an Esc: it leaves the escape flag alone.
bool Main::WorkingCanvas_MouseDown(int x, int y) {
  if (m_notice) {
    DismissNotice();
    return true;
  }
  // Nor does a click press a button from the middle of work.
  if (m_workDepth > 0 || Database::HandlingEventsInQuery()) return true;
  // The picture screen is drawn on the cover, which then lies over the navigation bar as well: a
  // click on a shown button's face presses that button, as Esc and Return do.
  if (screens::IsScreen(UI_DataboxState(), screens::kShowImage) && WorkingCanvas->IsVisible() &&
      NavTopIMage) {
    const int barX = x + WorkingCanvas->Left() - NavTopIMage->Left();
    const int barY = y + WorkingCanvas->Top() - NavTopIMage->Top();
    for (ButtonCanvas* button : {BackBtn.get(), ExportBtn.get()}) {
      if (button && button->IsVisible() && button->Contains(barX, barY)) {
        mainsupport::PressButton(*button, [button] {
          if (button->onAction) button->onAction();
        });
        return true;
      }
    }
  }
  return false;
}

}  // namespace qrv
