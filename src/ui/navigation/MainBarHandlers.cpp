// The navigation bar's buttons and title, the status line and the scroll indicator.
#include <optional>

#include "common/MyLocalizableStrings.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/StaticText.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/ImageBorder.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/ScrollThumb.h"

namespace qrv {

namespace {

// Gives both bar buttons the same font and look; only the alignment, the picture pair and the
// caption differ.
void DesignNavButton(ButtonCanvas& button, int alignment, const char* up, const char* down,
                     const std::string& caption) {
  button.setTextFont(mainsupport::PreferredFont());
  button.Alignment = alignment;
  button.UpSrcImage = mainsupport::AppPicture(up);
  button.DownSrcImage = mainsupport::AppPicture(down);
  button.SetLabel(caption);
}

}  // namespace

// Builds the bar's background at the size the control has on opening, so a later resize does not
// redraw it here. The layers go on in order: grey fill, gradient, bottom line.
void Main::NavTopIMage_Open() {
  auto backdrop = std::make_shared<Picture>(NavTopIMage->Width(), NavTopIMage->Height(), 32);
  Graphics& g = backdrop->Graphics();
  g.SetForeColor(Color::RGB(192, 192, 192));
  g.FillRect(0, 0, backdrop->Width(), backdrop->Height());
  // Without the gradient picture the plain grey fill remains as the background.
  if (PicturePtr gradient = mainsupport::AppPicture("GradientA50")) {
    g.DrawPicture(*ImageBorder::StretchImage(gradient, backdrop->Width(), backdrop->Height()), 0, 0);
  }
  // Drawn last so that the gradient cannot cover it; in a bar 44 pixels high the line lies on row
  // 43.
  g.SetForeColor(Color::RGB(64, 64, 64));
  g.DrawLine(0, backdrop->Height() - 1, backdrop->Width(), backdrop->Height() - 1);
  NavTopIMage->SetBackdrop(backdrop);
}

void Main::ExportBtn_Open() {
  DesignNavButton(*ExportBtn, 3, "NavButtonUp", "NavButtonDown", MyLocalizableStrings::kExportButton());
}

void Main::BackBtn_Open() {
  DesignNavButton(*BackBtn, 1, "NavBackBtnUp", "NavBackBtnDown", MyLocalizableStrings::kBackButton());
}

void Main::ExportBtn_Action() { UI_BtnAction(); }
void Main::ExportBtnCocoa_Action() { UI_BtnAction(); }
void Main::BackBtn_Action() { UI_BtnBack(); }
void Main::BackBtnCocoa_Action() { UI_BtnBack(); }
void Main::NavTitle_Open() { NavTitle->SetTextFont(mainsupport::PreferredFont()); }
void Main::StatusText2_Open() { StatusText2->SetTextFont(mainsupport::PreferredFont()); }

// Accepts a press only when it lands on the thumb; x plays no part.
bool Main::Scroller_MouseDown(int x, int y) {
  (void)x;
  if (!Scroller->Visible()) return false;
  const int total = Databox->ListCount();
  const int rowHeight = Databox->RowHeight();
  // Whole rows that fit: a height of 400 with rows of 44 gives 9. A row height of 0 would divide
  // by zero, so all rows then count as fitting.
  const int fit = rowHeight > 0 ? Databox->Height() / rowHeight : total;
  const int h = Scroller->Height();
  // A list with its own scroll bar has no thumb here, nor has one that shows all its rows.
  if (Databox->ScrollBarVertical()) return false;
  // The thumb is worked out afresh from the list's present scroll position, so no stored place can
  // go stale.
  const std::optional<ScrollThumb> thumb = PlaceScrollThumb(fit, total, Databox->ScrollPosition(), h);
  return thumb && thumb->Holds(y);
}

void Main::Scroller_MouseDrag(int x, int y) {
  (void)x;
  (void)y;
}

}  // namespace qrv
