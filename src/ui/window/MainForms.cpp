#include "platform/gui/HTMLViewer.h"
#include "platform/gui/PixmapShape.h"
#include "platform/gui/StaticText.h"
#include "platform/runtime/Exceptions.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/controls/iProgress.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv {

namespace {

constexpr int kNarrowWidth = 320;
constexpr int kNarrowHeight = 500;
constexpr int kWideWidth = 640;

}  // namespace

bool Main::is_Wide() const { return Width() > kNarrowWidth; }

void Main::Set_is_Wide(bool wide) {
  if (wide) {
    SetMinimumSize(kWideWidth, MinHeight());
  } else {
    // The minimum left over from the wide form would keep the window 640 wide.
    SetMinimumSize(kNarrowWidth, MinHeight());
    SetBounds(Left(), Top(), kNarrowWidth, kNarrowHeight);
  }
  SetResizeable(wide);
}

// Both readings give the real state in either form, so that the cover hands back what it found.
bool Main::is_HTML_visible() const { return MainViewer->Visible() && MainViewer->Left() < Width(); }

void Main::Set_is_HTML_visible(bool visible) { UI_HTMLShow(visible); }

bool Main::is_databox_visible() const { return Databox->Enabled(); }

void Main::Set_is_databox_visible(bool visible) { UI_DataboxShow(visible); }

void Main::Event_Maximize() { Set_is_Wide(true); }

void Main::Event_Minimize() { Set_is_Wide(false); }

void Main::Event_Resizing() { UI_Resize(); }

void Main::Event_Resized() { UI_Resize(); }

void Main::UI_Resize() {
  // Layout sizes the window before the controls exist.
  if (!WorkingCanvas) return;
  const int w = Width();
  const int h = Height();
  // A cover that is down stays parked at the window's bottom edge whatever the new height, so
  // that it does not count as up in a taller window.
  if (WorkingCanvas->Top() >= m_parkedHeight) WorkingCanvas->SetTop(h);
  m_parkedHeight = h;
  const int c = WorkingCanvas->Top();
  WorkingCanvas->SetHeight(h);
  WorkingCanvas->SetWidth(w);
  ProgressBar1->SetLeft(static_cast<int>(w / 2.0 - ProgressBar1->Width() / 2.0));
  ProgressBar1->SetTop(static_cast<int>(h * 0.72 + c));
  BarStatus->SetTop(ProgressBar1->Top() - 32);
  BarStatus->SetLeft(ProgressBar1->Left() - 38);
  DialogBG->SetLeft(static_cast<int>(w / 2.0 - DialogBG->Width() / 2.0));
  NavTitle->Update();
  WorkingCanvas->Refresh(true);
}

void Main::UI_ScreenImage(bool burst) {
  Graphics& g = WorkingCanvas->Graphics();
  Picture blank(700, 900, 32);
  g.DrawPicture(blank, 0, 0);
  PicturePtr cover = WorkingCover();
  g.DrawPicture(*cover, 0, 0);
  if (!burst) return;
  PicturePtr backdrop = WorkingCanvas->Backdrop();
  if (!backdrop) throw NilObjectException("WorkingCanvas has no backdrop picture");
  PicturePtr burstPicture = mainsupport::AppPicture("WorkingBurstMask");
  if (!burstPicture) return;
  PixmapShape shape(burstPicture);
  backdrop->Mask()->Graphics().DrawObject(shape, static_cast<int>(Width() / 2.0),
                                          static_cast<int>(Height() / 2.0));
}

}  // namespace qrv
