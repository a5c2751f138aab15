/*
 * Holds the viewer's state and carries out its steps without touching a control. The set in view
 * is modRS_ if there is one, else origRS_; update turns it into plain text rows. Requery either
 * drops modRS_ to revert or replaces it from the edited query, and result_ stays null until a
 * close button picks a set.
 */
#include "views/files/SQLviewerController.h"

#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"

namespace qrv {

SQLviewerController::SQLviewerController(std::shared_ptr<RecordSet> original, std::shared_ptr<Database> db,
                                         std::string query)
    : mydb_(std::move(db)),
      origRS_(std::move(original)),
      origQuery_(std::move(query)),
      queryText_(origQuery_) {}

void SQLviewerController::update() {
  const std::shared_ptr<RecordSet> shown = modRS_ ? modRS_ : origRS_;
  if (!shown) {
    label_ = mydb_ ? mydb_->ErrorMessage() : std::string();
    return;
  }
  // The count is appended, so the label must hold just its prefix on entry: "Original - " becomes
  // "Original - 12 records returned".
  label_ += std::to_string(shown->RecordCount()) + " records returned";
  table_ = Table{};
  const int fields = shown->FieldCount();
  for (int i = 1; i <= fields; ++i) table_.headings.push_back(shown->IdxField(i).Name());
  const bool hasRowid = static_cast<bool>(shown->Field("ROWID"));
  for (; !shown->IsEOF(); shown->MoveNext()) {
    std::vector<std::string> row;
    row.reserve(static_cast<std::size_t>(fields));
    for (int i = 1; i <= fields; ++i) {
      const DatabaseField field = shown->IdxField(i);
      row.push_back(field.IsNull() ? "NIL" : field.StringValue());
    }
    table_.rows.push_back(std::move(row));
    table_.tags.push_back(hasRowid ? shown->Field("ROWID").StringValue() : std::string());
  }
  // The loop leaves the set past its last record; a later revert reads the same set again, and so
  // may the caller who gets it back.
  shown->MoveFirst();
}

void SQLviewerController::TextChanged(const std::string& text) {
  queryText_ = text;
  requeryEnabled_ = true;
  requeryDefault_ = true;
}

void SQLviewerController::Requery(bool optionHeld) {
  if (!requeryEnabled_) return;
  if (optionHeld) {
    queryText_ = origQuery_;
    requeryEnabled_ = false;
    modRS_.reset();
    // Modified would hand back nothing now: it goes with the set it stood for.
    modifiedEnabled_ = false;
    modifiedDefault_ = false;
    label_ = "Original - ";
    update();
    return;
  }
  if (!mydb_ || !mydb_->Connect()) return;
  // Cleared before the query runs, so that the early return on an error leaves Modified disabled.
  modifiedEnabled_ = false;
  modRS_ = mydb_->SQLSelect(queryText_);
  label_ = "Modified - ";
  if (mydb_->Error()) {
    label_ = mydb_->ErrorMessage();
    modRS_.reset();
    table_.rows.clear();
    table_.tags.clear();
    return;
  }
  requeryDefault_ = false;
  modifiedEnabled_ = true;
  modifiedDefault_ = true;
  update();
}

SQLviewerController::MenuItem SQLviewerController::ContextMenu(int selectedRow) const {
  MenuItem item;
  item.text = "Add ROWID to query";
  // The test for a negative row comes first, as -1 cast to an unsigned size would be a huge index.
  if (selectedRow >= 0 && static_cast<std::size_t>(selectedRow) < table_.tags.size() &&
      !table_.tags[static_cast<std::size_t>(selectedRow)].empty()) {
    item.text = "Delete Row";
    item.enabled = true;
  }
  return item;
}

}  // namespace qrv
