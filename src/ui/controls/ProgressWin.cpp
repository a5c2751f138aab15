/*
 * Builds a small hidden window holding a progress bar and a status text, setting up the frame
 * first and then the controls, whose pointers stay null until CreateControls has run.
 */
#include "ui/controls/ProgressWin.h"

#include "common/MyLocalizableStrings.h"

namespace qrv {

ProgressWin::ProgressWin() = default;
ProgressWin::~ProgressWin() = default;

void ProgressWin::Layout() {
  SetBounds(Left(), Top(), 256, 96);
  SetMinimumSize(64, 64);
  SetMaximumSize(32000, 32000);
  SetFrame(FrameKind::Sheet);
  SetTitle("Untitled");
  SetVisible(false);
  SetCloseButton(false);
  SetMinimizeButton(false);
  SetMaximizeButton(false);
  SetResizeable(false);
  SetLiveResize(false);
  SetFullScreen(false);
  SetMenuBarVisible(false);
}

void ProgressWin::CreateControls() { _CreateControls0(); }

void ProgressWin::_CreateControls0() {
  progressCocoa_ = Add<ProgressBar>("ProgressCocoa");
  // 20 + 216 leaves 20 pixels of the 256 free at the right, matching the left margin; 56 + 20
  // leaves the same below in the height of 96.
  progressCocoa_->SetBounds(20, 56, 216, 20);
  progressCocoa_->SetMaximum(100);
  progressCocoa_->SetValue(0);
  progressCocoa_->SetLocks(true, true, false, false);

  barstatus_ = Add<StaticText>("Barstatus");
  barstatus_->SetBounds(20, 18, 216, 33);
  barstatus_->SetText(MyLocalizableStrings::kLoading());
  barstatus_->SetAlignment(1);
  barstatus_->SetTextFont("System");
  barstatus_->SetTextColor(Color::Black());
  barstatus_->SetMultiline(true);
  barstatus_->SetTransparent(false);
  barstatus_->SetSelectable(false);
  barstatus_->SetLocks(true, true, false, false);
}

void ProgressWin::Build() {
  Layout();
  CreateControls();
}

void ProgressWin::CloseIfVisible() {
  ProgressWin& window = TheProgressWin();
  if (window.Visible()) window.Close();
}

// Don't keep the reference past a Close: the next call then gives a different window.
ProgressWin& TheProgressWin() { return *Window::Instance<ProgressWin>(); }

}  // namespace qrv
