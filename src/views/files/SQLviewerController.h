#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qrv {

class Database;
class RecordSet;

// What the record-set viewer shows and does, apart from its window: the table of the record set
// in view, the count label, the state of its three buttons, and the requery, revert and close
// steps. It runs no SQL of its own: only the caller's query or the user's edit of it.
class SQLviewerController {
public:
  SQLviewerController(std::shared_ptr<RecordSet> original, std::shared_ptr<Database> db, std::string query);

  struct Table {
    std::vector<std::string> headings;
    // One row per record: each field's text, "NIL" for a null.
    std::vector<std::vector<std::string>> rows;
    // Each row's ROWID as text when the set has a "ROWID" column, else "".
    std::vector<std::string> tags;
  };

  // Refills the table and appends the count to the label's prefix: the last requery's set, or
  // the caller's. Without a set, the label shows the database's error and the table stays.
  void update();

  // Any change of the query text enables Requery and makes it the default.
  void TextChanged(const std::string& text);
  // Requery: with Option held the caller's query and set come back (revert); else the query
  // text runs. A disabled Requery does nothing (Return in the field pushes it all the same).
  void Requery(bool optionHeld);
  // The close buttons: what the caller's variable then holds.
  void ChooseOriginal() { result_ = origRS_; }
  void ChooseModified() { result_ = modRS_; }

  // The one item of the table's contextual menu for the selected row (-1: none).
  struct MenuItem {
    std::string name = "DeleteRow";
    std::string text;
    bool enabled = false;
  };
  MenuItem ContextMenu(int selectedRow) const;

  const Table& table() const { return table_; }
  const std::string& label() const { return label_; }
  const std::string& queryText() const { return queryText_; }
  const std::string& origQuery() const { return origQuery_; }
  bool requeryEnabled() const { return requeryEnabled_; }
  bool requeryDefault() const { return requeryDefault_; }
  bool modifiedEnabled() const { return modifiedEnabled_; }
  bool modifiedDefault() const { return modifiedDefault_; }
  const std::shared_ptr<RecordSet>& result() const { return result_; }
  const std::shared_ptr<RecordSet>& modRS() const { return modRS_; }
  const std::shared_ptr<Database>& db() const { return mydb_; }

private:
  std::shared_ptr<Database> mydb_;
  std::shared_ptr<RecordSet> modRS_;
  std::shared_ptr<RecordSet> origRS_;
  std::string origQuery_;
  std::shared_ptr<RecordSet> result_;

  Table table_;
  std::string label_ = "Original - ";
  std::string queryText_;
  bool requeryEnabled_ = false;
  bool requeryDefault_ = false;
  bool modifiedEnabled_ = false;
  bool modifiedDefault_ = false;
};

}  // namespace qrv
