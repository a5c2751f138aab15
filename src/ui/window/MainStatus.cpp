/*
 * Shows one value on the working cover: a number moves the progress bar, a text goes to the status
 * line, and a value of another type is ignored. Zero ends the display, hiding the bar and the text
 * and closing the progress window.
 */
#include "platform/gui/StaticText.h"
#include "ui/controls/ProgressWin.h"
#include "ui/controls/SquirmyTimer.h"
#include "ui/controls/iProgress.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/ShellServices.h"

namespace qrv {

namespace {

constexpr Color kStatusDimmed = Color::RGB(153, 153, 153);

}  // namespace

void Main::UI_BarStatus(const Variant& value) {
  if (value.IsNumeric()) {
    // A fraction is dropped: a loop's first report below 1 % clears like 0.
    const auto n = static_cast<std::int32_t>(value.DoubleValue());
    if (n == 0) {
      if (ProgressBar1->squirmyTimer) ProgressBar1->squirmyTimer->SetMode(TimerMode::Off);
      ProgressBar1->value = 0;
      ProgressBar1->SetVisible(false);
      BarStatus->SetVisible(false);
      ProgressWin::CloseIfVisible();
      return;
    }
    // The first report of a loop or of a busy state repaints the whole cover once.
    if (n == -1 || n == 1) WorkingCanvas->Refresh(true);
    ProgressBar1->value = n;
    ProgressBar1->SetVisible(true);
    ProgressBar1->Refresh(false);
    return;
  }
  if (value.Type() != Variant::TypeString) return;
  const std::string text = value.StringValue();
  BarStatus->SetText("");
  BarStatus->SetVisible(true);
  StatusText2->SetTextColor(kStatusDimmed);
  // A text that finds the bar hidden first starts it through the numeric branch with -1, which
  // also repaints the cover.
  if (!ProgressBar1->Visible()) UI_BarStatus(Variant(-1));
  ShellServices* shell = ShellServices::Installed();
  // Only the version text is written to StatusText2 as well, in white; after another text it stays
  // dimmed with what it held.
  if (shell != nullptr && text == shell->VersionInfo()) {
    StatusText2->SetTextColor(Color::White());
    StatusText2->SetText(text);
  }
  BarStatus->SetVisible(true);
  BarStatus->SetText(text);
}

// Gives 0 while there is no bar control, and -1 in the busy state.
int Main::UI_BarStatus() const { return ProgressBar1 ? ProgressBar1->value : 0; }

void Main::BarStatus_Open() { BarStatus->SetTextFont(mainsupport::PreferredFont()); }

}  // namespace qrv
