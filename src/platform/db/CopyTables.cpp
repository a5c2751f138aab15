#include "platform/db/CopyTables.h"

#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/RecordSet.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/ScopeExit.h"

namespace qrv {

namespace {

using Step = TableCopyResult::Step;

constexpr int kSqliteError = 1;
constexpr int kSqliteMisuse = 21;
constexpr int kSqliteNoMem = 7;

// The tables of one schema of the connection that a copy takes: SQLite's own tables are made and
// filled by SQLite itself (the underscore is escaped: in LIKE it would match any character).
std::string TablesOf(const std::string& schema) {
  return "SELECT name, sql FROM " + QuoteIdentifier(schema) +
         ".sqlite_master WHERE type = 'table' AND sql IS NOT NULL "
         "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
}

struct SourceTable {
  std::string name;
  std::string sql;
};

// Detaches an attached database on every way out.
class Attachment {
public:
  Attachment(Database& db, std::string alias) : db_(db), alias_(std::move(alias)) {}
  ~Attachment() { db_.DetachDatabase(alias_); }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

private:
  Database& db_;
  std::string alias_;
};

class Copy {
public:
  Copy(Database& source, Database& target) : source_(source), target_(target) {
    result_.intoFile = !target.DatabaseFile().empty();
  }

  TableCopyResult Run() {
    try {
      if (result_.intoFile) {
        IntoFile();
      } else {
        IntoMemory();
      }
    } catch (const std::exception& e) {
      // Only a lack of memory can raise here; the step under way is the one that failed.
      const bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
      Fail(step_, memory ? kSqliteNoMem : kSqliteError, memory ? "out of memory" : e.what());
    }
    return std::move(result_);
  }

private:
  bool Fail(Step step, int code, std::string message) {
    result_.failed = step;
    result_.code = code;
    result_.message = std::move(message);
    return false;
  }
  bool Require(Step step, bool done, const Database& db) {
    step_ = step;
    return done || Fail(step, db.ErrorCode() != 0 ? db.ErrorCode() : kSqliteError, db.ErrorMessage());
  }

  // Ends a transaction left open on the connection; false (the step failed) when it cannot.
  // Without one there is nothing to commit, and the error state is an earlier statement's.
  bool Commit(Database& db) {
    if (!db.TransactionOpen()) return true;
    db.Commit();
    return Require(Step::Commit, !db.Error(), db);
  }

  // The source's tables as `connection` sees them in `schema`.
  bool List(Database& connection, const std::string& schema) {
    step_ = Step::ListTables;
    RecordSetPtr rows = connection.SQLSelect(TablesOf(schema));
    if (!Require(Step::ListTables, rows != nullptr, connection)) return false;
    for (; !rows->IsEOF(); rows->MoveNext()) {
      tables_.push_back({rows->Field("name").StringValue(), rows->Field("sql").StringValue()});
    }
    return true;
  }

  // Makes the table in the target's main database; false (the table listed) when it is not made.
  bool Make(const SourceTable& table) {
    if (target_.CreateTableOnly(table.sql, table.name)) return true;
    result_.notCopied.push_back({table.name, false, target_.ErrorCode(), target_.ErrorMessage()});
    return false;
  }

  // Fills the made table through `connection`, from schema `from` into schema `to`.
  void Fill(Database& connection, const SourceTable& table, const std::string& from, const std::string& to) {
    const std::string name = QuoteIdentifier(table.name);
    connection.SQLExecute("INSERT INTO " + QuoteIdentifier(to) + "." + name + " SELECT * FROM " +
                          QuoteIdentifier(from) + "." + name);
    if (connection.Error()) {
      result_.notCopied.push_back({table.name, true, connection.ErrorCode(), connection.ErrorMessage()});
    }
  }

  void IntoMemory() {
    // The source object never needs its own connection here; it is released whatever happens.
    const ScopeExit closeSource([this] { source_.Close(); });
    if (source_.DatabaseFile().empty()) {
      // Attaching "" would give a new, empty database: an empty copy taken for a good one.
      Fail(Step::OpenSource, kSqliteMisuse, "the source is in memory: it cannot be attached");
      return;
    }
    if (!Require(Step::OpenTarget, target_.Connect(), target_)) return;
    if (!Require(Step::Attach, target_.AttachDatabase(source_.DatabaseFile(), "src", true), target_)) return;
    {
      const Attachment attached(target_, "src");
      if (!List(target_, "src")) return;
      for (const SourceTable& table : tables_) {
        if (Make(table)) Fill(target_, table, "src", "main");
        Application::YieldToNextThread();
      }
    }
    Commit(target_);
  }

  void IntoFile() {
    if (source_.ReadOnly()) {
      // Every write through it fails, or is dropped without a word by a connection that refuses
      // writes: nothing could reach the file.
      Fail(Step::OpenSource, kSqliteMisuse, "the source is read-only: it cannot write the copy");
      return;
    }
    if (!Require(Step::OpenSource, source_.Connect(), source_)) return;
    if (source_.TransactionOpen()) {
      // A file cannot be attached inside a transaction; and the copy would take in half of it.
      Fail(Step::OpenSource, kSqliteMisuse, "the source has a transaction open");
      return;
    }
    if (!List(source_, "main")) return;
    if (!Require(Step::OpenTarget, target_.CreateDatabaseFile(), target_)) return;
    std::vector<const SourceTable*> made;
    target_.SQLExecute("BEGIN");
    for (const SourceTable& table : tables_) {
      if (Make(table)) made.push_back(&table);
    }
    const bool committed = Commit(target_);
    target_.Close();
    if (!committed) return;
    if (!Require(Step::Attach, source_.AttachDatabase(target_.DatabaseFile(), "tgt"), source_)) return;
    const Attachment attached(source_, "tgt");
    for (const SourceTable* table : made) {
      Fill(source_, *table, "main", "tgt");
      Application::YieldToNextThread();
    }
  }

  Database& source_;
  Database& target_;
  Step step_ = Step::OpenSource;
  std::vector<SourceTable> tables_;
  TableCopyResult result_;
};

}  // namespace

std::string TableCopyResult::Describe() const {
  std::string what;
  switch (failed) {
    case Step::None:
      break;
    case Step::OpenSource:
      what = "the source cannot be opened";
      break;
    case Step::ListTables:
      what = "the source's tables cannot be listed";
      break;
    case Step::OpenTarget:
      what = intoFile ? "the target file cannot be made" : "the target cannot be opened";
      break;
    case Step::Attach:
      what = intoFile ? "the target cannot be attached" : "the source cannot be attached";
      break;
    case Step::Commit:
      what = "the copy cannot be committed";
      break;
  }
  if (!what.empty()) return what + ": " + message;
  if (notCopied.empty()) return {};
  std::string tables = "tables not copied:";
  for (const Table& table : notCopied) tables += " " + table.name + " (" + table.message + ")";
  return tables;
}

TableCopyResult CopyTables(Database& source, Database& target) { return Copy(source, target).Run(); }

}  // namespace qrv
