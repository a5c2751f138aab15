/*
 * Draws the record-set window and passes the user's actions to its controller. A requery changes
 * controller_, and Show then copies the controller's table, label and button states into the
 * controls. The static Constructor runs the whole visit: it builds the viewer, which fills itself,
 * shows it modally and then takes the chosen set from the controller. The filling_ flag keeps the
 * window's own writes to the query field from being taken for edits.
 */
#include "views/files/SQLviewer.h"

#include "common/FolderItemTools.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/MenuItem.h"
#include "platform/gui/MessageDialog.h"
#include "platform/runtime/Keyboard.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "views/files/ViewerWindowLayout.h"

namespace qrv {

SQLviewer::SQLviewer(std::shared_ptr<RecordSet> records, std::shared_ptr<Database> db,
                     const std::string& query)
    : controller_(std::move(records), std::move(db), query) {
  // The controls are placed in the coordinates of the 600 x 400 layout, so both calls come before
  // the window is fitted to the main window. Everything written below needs the controls to exist.
  Layout();
  CreateControls();
  viewerwindow::FitToMainWindow(*this);
  // Without the flag this first text would reach TextChanged and enable Requery before the user
  // has typed anything.
  filling_ = true;
  editField1_->SetText(controller_.origQuery());
  filling_ = false;
  const std::shared_ptr<Database>& database = controller_.db();
  // A database without a file path keeps the text MEMORY-BASED DATA. For a file named notes.db the
  // line reads ".../notes.db", and its underline also tells StaticText2_MouseDown that there is a
  // file to reveal.
  if (database && !database->DatabaseFile().empty()) {
    staticText2_->SetText(".../" + FolderItem::FromPath(database->DatabaseFile())->Name());
    staticText2_->SetUnderline(true);
    staticText2_->SetTextColor(Color::RGB(0, 0, 255));
  }
  update();
}

SQLviewer::~SQLviewer() = default;

void SQLviewer::Constructor(std::shared_ptr<RecordSet>& records, const std::shared_ptr<Database>& db,
                            const std::string& query) {
  // The viewer takes its own shared reference to the set, so the caller's pointer stays as it is
  // until the modal call has returned.
  auto viewer = std::make_shared<SQLviewer>(records, db, query);
  viewer->ShowModalWithin(MainWindow());
  records = viewer->controller_.result();
}

void SQLviewer::Layout() { viewerwindow::LayOut(*this, FrameKind::Sheet); }

void SQLviewer::CreateControls() { _CreateControls0(); }

void SQLviewer::_CreateControls0() {
  listbox1_ = Add<ListBox>("Listbox1");
  listbox1_->SetBounds(13, 76, 574, 272);
  listbox1_->SetLocks(true, true, true, true);
  // Two columns stand until Show takes the number from the headings; without a record set there
  // are no headings and the two remain.
  listbox1_->SetColumnCount(2);
  listbox1_->SetHasHeading(true);
  // A table of records reads by its cells: lines between the rows and between the columns.
  listbox1_->SetGridLinesHorizontal(static_cast<int>(listbox::LineStyle::ThinSolid));
  listbox1_->SetGridLinesVertical(static_cast<int>(listbox::LineStyle::ThinSolid));
  // This handler and those below capture `this`, so they may run only while the window exists.
  listbox1_->onConstructContextualMenu = [this](MenuItem& base, int, int) {
    return Listbox1_ConstructContextualMenu(base);
  };
  listbox1_->onContextualMenuAction = [this](MenuItem& chosen) {
    return Listbox1_ContextualMenuAction(chosen);
  };
  listbox1_->onCellClick = [this](int row, int column, int, int) { return Listbox1_CellClick(row, column); };

  editField1_ = Add<TextField>("EditField1", nullptr, true);
  editField1_->SetBounds(13, 13, 483, 52);
  editField1_->SetLocks(true, true, true, false);
  editField1_->SetAcceptTabs(false);
  editField1_->onTextChange = [this] { EditField1_TextChange(); };
  editField1_->events.KeyDown = [this](const std::string& key) { return EditField1_KeyDown(key); };

  updateBtn_ = Add<PushButton>("UpdateBtn");
  updateBtn_->SetBounds(504, 29, 80, 20);
  updateBtn_->SetCaption("Requery");
  updateBtn_->SetLocks(false, true, true, false);
  updateBtn_->SetEnabled(false);
  updateBtn_->onAction = [this] { UpdateBtn_Action(); };
  updateBtn_->events.MouseEnter = [this] { UpdateBtn_MouseEnter(); };

  closeBtn_ = Add<PushButton>("CloseBtn");
  closeBtn_->SetBounds(505, 364, 80, 20);
  closeBtn_->SetCaption("Original");
  closeBtn_->SetLocks(false, false, true, true);
  closeBtn_->SetDefault(true);
  closeBtn_->onAction = [this] { CloseBtn_Action(); };

  staticText1_ = Add<StaticText>("StaticText1");
  staticText1_->SetBounds(15, 374, 400, 20);
  staticText1_->SetText("Untitled");
  staticText1_->SetLocks(true, false, false, true);

  modCloseBtn_ = Add<PushButton>("ModCloseBtn");
  modCloseBtn_->SetBounds(415, 364, 80, 20);
  modCloseBtn_->SetCaption("Modified");
  modCloseBtn_->SetLocks(false, false, true, true);
  modCloseBtn_->SetEnabled(false);
  modCloseBtn_->onAction = [this] { ModCloseBtn_Action(); };

  staticText2_ = Add<StaticText>("StaticText2");
  staticText2_->SetBounds(15, 355, 400, 20);
  staticText2_->SetText("MEMORY-BASED DATA");
  staticText2_->SetLocks(true, false, false, true);
  staticText2_->events.MouseDown = [this](int, int) { return StaticText2_MouseDown(); };
}

void SQLviewer::update() {
  controller_.update();
  Show();
}

void SQLviewer::Show() {
  staticText1_->SetText(controller_.label());
  const SQLviewerController::Table& table = controller_.table();
  listbox1_->DeleteAllRows();
  // After a failed requery the rows are gone but the headings of the last set are still in the
  // table, so the columns stay in place.
  if (!table.headings.empty()) {
    listbox1_->SetColumnCount(static_cast<int>(table.headings.size()));
    for (std::size_t i = 0; i < table.headings.size(); ++i)
      listbox1_->SetHeading(static_cast<int>(i), table.headings[i]);
  }
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    listbox1_->AddRow(table.rows[r]);
    // The tags run parallel to the rows, one for each, and the row just added is the last, hence
    // ListCount() - 1. A row with an empty tag gets none.
    if (!table.tags[r].empty()) listbox1_->SetRowTag(listbox1_->ListCount() - 1, Variant(table.tags[r]));
  }
  updateBtn_->SetEnabled(controller_.requeryEnabled());
  updateBtn_->SetDefault(controller_.requeryDefault());
  modCloseBtn_->SetEnabled(controller_.modifiedEnabled());
  modCloseBtn_->SetDefault(controller_.modifiedDefault());
  // The two texts differ after a revert has put the caller's query back. The flag matters here: an
  // edit reported now would enable Requery again just after the revert disabled it.
  if (controller_.queryText() != editField1_->Text()) {
    filling_ = true;
    editField1_->SetText(controller_.queryText());
    filling_ = false;
  }
}

bool SQLviewer::Listbox1_ConstructContextualMenu(MenuItem& base) {
  // The list index serves as an index into the controller's tags, so the list must keep its rows
  // in the order of the table.
  const SQLviewerController::MenuItem item = controller_.ContextMenu(listbox1_->ListIndex());
  auto entry = std::make_shared<MenuItem>(item.name, item.text);
  entry->SetEnabled(item.enabled);
  base.Append(entry);
  return true;
}

bool SQLviewer::Listbox1_ContextualMenuAction(MenuItem& chosen) {
  const int row = listbox1_->ListIndex();
  if (chosen.Name() == "DeleteRow" && row >= 0) MessageDialog::MsgBox(listbox1_->Cell(row, 0));
  return false;
}

bool SQLviewer::Listbox1_CellClick(int row, int column) {
  // A row outside the list, such as -1, is passed over; for the others the cell's whole text
  // becomes its help tag.
  if (row >= 0 && row < listbox1_->ListCount()) {
    listbox1_->SetListIndex(row);
    listbox1_->SetCellHelpTag(row, column, listbox1_->Cell(row, column));
  }
  return false;
}

void SQLviewer::EditField1_TextChange() {
  if (filling_) return;
  controller_.TextChanged(editField1_->Text());
  // Only Requery is refreshed: the table and the label still belong to the query that ran last,
  // not to the text being typed.
  updateBtn_->SetEnabled(controller_.requeryEnabled());
  updateBtn_->SetDefault(controller_.requeryDefault());
}

// Return goes through UpdateBtn_Action, which reads the Option key, so Option with Return reverts
// just as an Option-click does.
bool SQLviewer::EditField1_KeyDown(const std::string& key) {
  if (!mainsupport::IsReturn(key)) return false;
  // Return pushes Requery; a disabled Requery runs nothing.
  UpdateBtn_Action();
  return true;
}

void SQLviewer::UpdateBtn_Action() {
  controller_.Requery(Keyboard::OptionKey());
  // Needed after a failed query too, since the label then holds the database's error message and
  // the rows have been cleared.
  Show();
}

void SQLviewer::UpdateBtn_MouseEnter() {
  if (Keyboard::OptionKey()) updateBtn_->SetCaption("Revert");
}

void SQLviewer::CloseBtn_Action() {
  // The choice comes before Close, because Constructor reads the result as soon as the modal call
  // ends.
  controller_.ChooseOriginal();
  Close();
}

void SQLviewer::ModCloseBtn_Action() {
  controller_.ChooseModified();
  Close();
}

bool SQLviewer::StaticText2_MouseDown() {
  const std::shared_ptr<Database>& database = controller_.db();
  if (staticText2_->Underline() && database && !database->DatabaseFile().empty())
    FolderItemTools::Reveal(FolderItem::FromPath(database->DatabaseFile()));
  return false;
}

}  // namespace qrv
