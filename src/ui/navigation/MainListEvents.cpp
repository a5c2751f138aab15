// The main list's events: keys, clicks, changes of selection and dropped folders.
#include "backup/library/MainDeviceActions.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "common/buildSettings.h"
#include "platform/gui/DragItem.h"
#include "platform/runtime/Keyboard.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv {

bool Main::Databox_KeyDown(const std::string& key) {
  const int row = Databox->ListIndex();
  if (IsWorking()) {
    // Esc on the cover stops a long operation; the list starts nothing while work runs.
    WorkingCanvas->SetFocus();
    return false;
  }
  if (!mainsupport::IsReturn(key)) return false;
  if (row < 0) return false;
  if (Databox->Mark(row) == RowMark::Verbs && buildSettings::UI_enableReturnKeyPopUp()) {
    UI_DisclosureClicked(row);
  } else {
    UI_DataboxPick(row);
  }
  return true;
}

void Main::Databox_DoubleClick() {
  // A click that comes while work runs (its cover not up yet) starts nothing.
  if (IsWorking()) return;
  const int row = Databox->ListIndex();
  if (row >= 0) UI_DataboxPick(row);
}

void Main::Databox_Change() {
  // Selections made while the cover is up (a screen being built) are not the user's.
  if (is_screenshow_visible() || !currentNavNode) return;
  const int row = Databox->ListIndex();
  // Rows taken away for the next screen are no change of the user's: "idx" keeps the row picked.
  if (!m_refillingList) currentNavNode->SetAttribute("idx", std::to_string(row));
  std::string key;
  if (row < 0) {
    Display_HTML(false, "");
  } else {
    key = Databox->Cell(row, 2);
  }
  const Screen* screen = screens::Of(*currentNavNode);
  if (screen && screen->selected) screen->selected(*this, row, key);
  const Screen::Action action = screen ? screen->selectionAction : Screen::Action::Hide;
  if (action != Screen::Action::Leave) NavBar::RightButton(action == Screen::Action::Offer);
  Databox->Refresh(true);
}

bool Main::Databox_CellClick(int row, int column, int x, int y) {
  (void)x;
  (void)y;
  return UI_RowClick(row, column);
}

bool Main::UI_RowClick(int row, int column) {
  // Taken, so that the list does not act on it either.
  if (IsWorking()) return true;
  if (column == 1) {
    UI_DisclosureClicked(row);
    return true;
  }
  // Option-click on a file row turns its restore mark over, as Select and Deselect do.
  if (currentNavNode && screens::IsScreen(currentNavNode->Name(), screens::kListFiles) && FileCoreRestore() &&
      Keyboard::OptionKey() && CurrentDevice()) {
    if (XmlNodePtr node = CurrentDevice()->Util_GetFileTreeNode(Databox->Cell(row, 2))) {
      UI_ToggleRestoreMark(row, node);
    }
  }
  return false;
}

void Main::Databox_DropObject(DragItem& item, int action) {
  (void)action;
  bool restarted = false;
  for (int i = 0; i < item.Count(); ++i) {
    if (i > 0) mainsupport::WaitTurn();
    if (!item.IsFolder(i)) continue;
    // Opening a device ends on the device list; from another screen the stack starts anew, as
    // every other way back to the device list does, so that a later pick is read as the
    // device list's.
    if (!restarted && currentNavNode && !screens::IsScreen(currentNavNode->Name(), screens::kListDevices)) {
      init_NavXML();
    }
    restarted = true;
    Util_ProcessTempDeviceFolder(item.Item(i)->AbsolutePath());
  }
}

bool Main::Databox_MouseWheel(int x, int y, int deltaX, int deltaY) {
  (void)x;
  (void)y;
  (void)deltaX;
  (void)deltaY;
  Databox->SetFocus();
  Display_UpdateScroll();
  return false;
}

void Main::Databox_CellLostFocus(int row, int column) {
  (void)column;
  if (!currentNavNode || !screens::IsScreen(currentNavNode->Name(), screens::kListDevices)) return;
  MainDeviceActions::Util_RenameBackup(Databox->Cell(row, 2), Databox->Cell(row, 0));
}

void Main::Databox_Open() {
  Databox->SetTextFont(mainsupport::PreferredFont());
  Databox->AcceptFileDrop(true);
  SetBackColor(BackColor(), false);
  Databox->SetEnableDrag(false);
}

bool Main::Databox_ConstructContextualMenu(MenuItem& base, int x, int y) {
  (void)base;
  // The phone-style pop-up opens from the marker column; the native contextual form only when
  // that pop-up is switched off.
  if (!buildSettings::UI_enablePhonePopup()) {
    const int row = Databox->RowFromXY(x, y);
    if (row >= 0 && Databox->Mark(row) == RowMark::Verbs) UI_DisclosureClicked(row);
  }
  return false;
}

bool Main::Databox_DragRow(DragItem& drag, int row) {
  (void)drag;
  (void)row;
  return false;
}

}  // namespace qrv
