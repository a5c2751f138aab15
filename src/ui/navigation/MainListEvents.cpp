// The main list's events: keys, clicks, changes of selection and dropped folders.
#include "app/App.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "common/buildSettings.h"
#include "log/Logging.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/System.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/Keyboard.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/ImageBorder.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv {

bool Main::UI_RowClick(int row, int column) {
  if (column == 1 && Databox->Cell(row, 1) != "i") UI_DataboxPick(row);
  return false;
}

bool Main::Databox_KeyDown(const std::string& key) {
  if (is_screenshow_visible()) {
    WorkingCanvas->SetFocus();
    return false;
  }
  if ((key == "\r" || key == mainsupport::kEndOfLine) && Databox->ListIndex() >= 0) {
    UI_DataboxPick(Databox->ListIndex());
    return true;
  }
  return false;
}

void Main::Databox_DoubleClick() { UI_DataboxPick(Databox->ListIndex()); }
void Main::Databox_Change() {}
bool Main::Databox_CellClick(int row, int column, int x, int y) {
  (void)x;
  (void)y;
  return UI_RowClick(row, column);
}
void Main::Databox_DropObject(DragItem& item, int action) {
  (void)item;
  (void)action;
}
bool Main::Databox_MouseWheel(int x, int y, int deltaX, int deltaY) {
  (void)x;
  (void)y;
  (void)deltaX;
  (void)deltaY;
  Display_UpdateScroll();
  return false;
}
void Main::Databox_CellLostFocus(int row, int column) {
  (void)row;
  (void)column;
}
void Main::Databox_Open() {
  Databox->SetTextFont(mainsupport::PreferredFont());
  Databox->AcceptFileDrop(true);
  SetBackColor(BackColor(), false);
  Databox->SetEnableDrag(false);
}
bool Main::Databox_ConstructContextualMenu(MenuItem& base, int x, int y) {
  (void)base;
  (void)x;
  (void)y;
  return false;
}
bool Main::Databox_DragRow(DragItem& drag, int row) {
  (void)drag;
  (void)row;
  return false;
}

}  // namespace qrv
