#pragma once

#include <memory>
#include <string>

#include "platform/gui/ListBox.h"
#include "platform/gui/PushButton.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/TextField.h"
#include "platform/gui/Window.h"
#include "views/files/SQLviewerController.h"

namespace qrv {

class MenuItem;

// The record-set viewer: a sheet over the main window that shows a record set as a table, lets
// the user edit its query and run it again on the same database, and hands back the caller's
// set (Original) or the edited query's (Modified); closed any other way it hands back none. The
// window draws what its SQLviewerController holds; the steps are the controller's.
class SQLviewer : public Window {
public:
  // Made and filled, not shown: Constructor shows it.
  SQLviewer(std::shared_ptr<RecordSet> records, std::shared_ptr<Database> db, const std::string& query);
  ~SQLviewer() override;

  // Opens the viewer on the caller's set and returns when it has closed; `records` then holds the
  // set the user chose, or none.
  static void Constructor(std::shared_ptr<RecordSet>& records, const std::shared_ptr<Database>& db,
                          const std::string& query);

  virtual void Layout();
  virtual void CreateControls();
  void update();

  std::shared_ptr<ListBox> Listbox1() const { return listbox1_; }
  std::shared_ptr<TextField> EditField1() const { return editField1_; }
  std::shared_ptr<PushButton> UpdateBtn() const { return updateBtn_; }
  std::shared_ptr<PushButton> CloseBtn() const { return closeBtn_; }
  std::shared_ptr<StaticText> StaticText1() const { return staticText1_; }
  std::shared_ptr<PushButton> ModCloseBtn() const { return modCloseBtn_; }
  std::shared_ptr<StaticText> StaticText2() const { return staticText2_; }

  bool Listbox1_ConstructContextualMenu(MenuItem& base);
  bool Listbox1_ContextualMenuAction(MenuItem& chosen);
  bool Listbox1_CellClick(int row, int column);
  void EditField1_TextChange();
  bool EditField1_KeyDown(const std::string& key);
  void UpdateBtn_Action();
  void UpdateBtn_MouseEnter();
  void CloseBtn_Action();
  void ModCloseBtn_Action();
  bool StaticText2_MouseDown();

  const SQLviewerController& controller() const { return controller_; }

private:
  void _CreateControls0();
  // Shows the controller's state in the controls.
  void Show();

  SQLviewerController controller_;
  std::shared_ptr<ListBox> listbox1_;
  std::shared_ptr<TextField> editField1_;
  std::shared_ptr<PushButton> updateBtn_;
  std::shared_ptr<PushButton> closeBtn_;
  std::shared_ptr<StaticText> staticText1_;
  std::shared_ptr<PushButton> modCloseBtn_;
  std::shared_ptr<StaticText> staticText2_;
  // Set while the window writes the query field itself, so that it counts as no edit.
  bool filling_ = false;
};

}  // namespace qrv
