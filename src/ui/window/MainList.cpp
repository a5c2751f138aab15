/*
 * Shows and hides Databox, works out where it scrolls to, and draws the indicator used when its
 * own scroll bar is off. UI_DataboxShow turns to Util_DataboxScrollPos when the old position lies
 * past the end of a list that has become shorter. Display_UpdateScroll repaints Scroller from the
 * list's current position. DataboxCache hands out one shared Database, set up at the first call.
 */
#include <optional>

#include "common/buildSettings.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/gui/System.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "ui/window/ScrollThumb.h"

namespace qrv {

namespace {

constexpr int kIndicatorRows = 9;
constexpr Color kThumbMask = Color::RGB(168, 168, 168);

// Counts whole rows: a height of 400 with rows of 44 gives 9. A row height of 0 or less gives 0
// rather than a division by zero.
int VisibleRows(const ListBox& list) {
  const int rowHeight = list.RowHeight();
  return rowHeight > 0 ? list.Height() / rowHeight : 0;
}

}  // namespace

void Main::UI_DataboxShow(bool show) {
  // The list's enabled state is the record of whether it counts as shown.
  Databox->SetEnabled(false);
  if (show) {
    SetFocus(Databox.get());
    Databox->SetLeft(0);
    Databox->SetVisible(true);
    Databox->SetEnabled(true);
    Databox->SetFocus();
    Databox->SetScrollBarVertical(buildSettings::UI_enablePhoneScroll());
    const int rows = VisibleRows(*Databox);
    if (Databox->ListCount() < rows) Databox->SetScrollPosition(0);
    if (Databox->ListCount() < Databox->ScrollPosition()) {
      const bool bar = Databox->ScrollBarVertical();
      Databox->SetScrollBarVertical(false);
      Databox->SetScrollPosition(Util_DataboxScrollPos());
      Databox->SetScrollBarVertical(bar);
    }
    return;
  }
  Scroller->SetVisible(false);
  if (currentNavNode && screens::IsScreen(currentNavNode->Name(), screens::kPrefs)) {
    // On the preferences the list is moved out to the left as well as hidden; on other screens it
    // stays in place, merely disabled.
    Databox->SetLeft(-320);
    Databox->SetVisible(false);
  }
}

// Puts the selected row near the middle, but no further down than the last full page. With 9 rows
// in view and 40 in the list, row 20 gives 15 (15.5 cut), while row 38 would give 33 and is held
// at 31.
int Main::Util_DataboxScrollPos() {
  const int rows = VisibleRows(*Databox);
  const int selected = Databox->ListIndex();
  const int count = Databox->ListCount();
  if (selected != -1 && rows < count) {
    return std::min(static_cast<int>(selected - rows / 2.0), count - rows);
  }
  return 0;
}

void Main::Display_UpdateScroll() {
  const int n = Databox->ListCount();
  const int w = Scroller->Width();
  const int h = Scroller->Height();
  Scroller->SetVisible(false);
  Databox->SetColumnWidths(",30,0");
  auto picture = std::make_shared<Picture>(w, h, 32);
  // The indicator stands for a page of its own fixed number of rows, not the list's own height.
  const std::optional<ScrollThumb> placed = PlaceScrollThumb(kIndicatorRows, n, Databox->ScrollPosition(), h);
  if (placed && !Databox->ScrollBarVertical()) {
    Databox->SetColumnWidths(",35,0");
    picture->Graphics().SetForeColor(Color::Black());
    picture->Graphics().FillRect(0, 0, w, h);
    Graphics& mask = picture->Mask()->Graphics();
    mask.SetForeColor(Color::White());
    mask.FillRect(0, 0, w, h);
    mask.SetForeColor(kThumbMask);
    ScrollThumb thumb = *placed;
    // While the button is held right of the indicator's left edge, the thumb follows the pointer.
    const int pointerX = System::MouseX() - Left();
    if (System::MouseDown() && pointerX > Scroller->Left()) {
      const int pointerY = System::MouseY() - Top() - Scroller->Top();
      thumb.top = ScrollThumbTopAtPointer(pointerY, thumb.length, h);
    }
    mask.FillRoundRect(0, thumb.top, 5, thumb.length, 5, 5);
    Scroller->SetBackdrop(picture);
    Scroller->SetVisible(true);
  }
  Scroller->Refresh(false);
}

void Main::Sound_Play(const std::string& name) {
  (void)name;
  System::Beep();
}

// The object is kept even if Connect fails, so later calls return it without another attempt and
// without the table.
std::shared_ptr<Database> Main::DataboxCache() {
  if (!mDataboxCache) {
    mDataboxCache = std::make_shared<Database>();
    if (mDataboxCache->Connect()) {
      mDataboxCache->SQLExecute("CREATE TABLE list (device, location, row0, row1, row2, row3)");
    }
  }
  return mDataboxCache;
}

}  // namespace qrv
