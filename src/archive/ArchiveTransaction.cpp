#include "archive/ArchiveTransaction.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "log/Logging.h"
#include "platform/db/RecordSet.h"

namespace qrv {

namespace {

constexpr const char* kRunSavepoint = "archive_run";
// The tables a run copies rows into.
constexpr std::array<const char*, 3> kCopyTables = {"message", "call", "note_bodies"};

// The highest internal row id of a copy table ("_rowid_": message and call declare a column of
// their own named ROWID); 0 when empty; -1 when it cannot be read.
std::int64_t LastRow(Database& archive, const char* table) {
  RecordSetPtr rows = archive.SQLSelect(std::string("SELECT max(_rowid_) FROM ") + table);
  if (!rows || rows->IsEOF()) return -1;
  return rows->IdxField(1).IsNull() ? 0 : rows->IdxField(1).Int64Value();
}

// The last row of each copy table, in their order; false when one cannot be read.
bool LastRows(Database& archive, std::vector<std::int64_t>& last) {
  last.clear();
  for (const char* table : kCopyTables) {
    last.push_back(LastRow(archive, table));
    if (last.back() < 0) return false;
  }
  return true;
}

Database::Value ValueOf(const DatabaseField& field) {
  return field.IsNull() ? Database::Value() : Database::Value(field.StringValue());
}

}  // namespace

// Everything runs on the cooperative threads of one OS thread, so nothing here is locked.
std::map<std::uint64_t, std::vector<ArchiveTransaction::TemporaryRun>>& ArchiveTransaction::Pending() {
  static std::map<std::uint64_t, std::vector<TemporaryRun>> pending;
  return pending;
}

// Takes a temporary device's run out of the archive (it was never to be committed): the rows it
// inserted and what it wrote into the device's row. False when a statement failed.
bool ArchiveTransaction::RemoveRows(Database& archive, const TemporaryRun& pending) {
  for (std::size_t i = 0; i < kCopyTables.size(); ++i) {
    archive.SQLExecute(
        std::string("DELETE FROM ") + kCopyTables[i] + " WHERE device_id=? AND _rowid_>? AND _rowid_<=?",
        {pending.identifier, pending.rows[i].first, pending.rows[i].second});
    if (archive.Error()) return false;
  }
  if (pending.hasDeviceRow) {
    archive.SQLExecute("UPDATE devices SET updated=?, ab_loc=? WHERE identifier=?",
                       {pending.updated, pending.abLoc, pending.identifier});
    if (archive.Error()) return false;
  }
  if (qrvDevicePtr device = pending.device.lock()) {
    device->wasArchived = false;
    device->Displayable(false);
  }
  return true;
}

ArchiveTransaction::ArchiveTransaction(Database& archive, const qrvDevicePtr& device)
    : archive_(archive), turn_(archive, false) {
  if (device) {
    run_.device = device;
    run_.identifier = device->identifier();
    temporary_ = device->isDragitem;
  }
  if (!turn_.Held() || !archive_.Connect()) return;
  archive_.SQLExecute(std::string("SAVEPOINT ") + kRunSavepoint);
  open_ = !archive_.Error();
  if (open_ && temporary_ && !NoteBefore()) Fail();
}

bool ArchiveTransaction::NoteBefore() {
  std::vector<std::int64_t> last;
  if (!LastRows(archive_, last)) return false;
  for (const std::int64_t from : last) run_.rows.emplace_back(from, from);
  RecordSetPtr row =
      archive_.SQLSelect("SELECT updated, ab_loc FROM devices WHERE identifier=?", {run_.identifier});
  if (!row) return false;
  run_.hasDeviceRow = !row->IsEOF();
  if (run_.hasDeviceRow) {
    run_.updated = ValueOf(row->Field("updated"));
    run_.abLoc = ValueOf(row->Field("ab_loc"));
  }
  return true;
}

ArchiveTransaction::~ArchiveTransaction() { Fail(); }

void ArchiveTransaction::Fail() {
  if (open_) {
    open_ = false;
    if (archive_.TransactionOpen()) {
      archive_.SQLExecute(std::string("ROLLBACK TO ") + kRunSavepoint + "; RELEASE " + kRunSavepoint);
    } else {
      ForgetRolledBack(archive_);
    }
  }
  turn_.Release();
}

void ArchiveTransaction::ForgetRolledBack(Database& archive) {
  // SQLite undid the whole transaction by itself, the waiting temporary runs' rows with it: there
  // is nothing left to take out, and their devices count as not archived.
  auto found = Pending().find(archive.ConnectionSerial());
  if (found == Pending().end()) return;
  for (const TemporaryRun& run : found->second) {
    if (qrvDevicePtr device = run.device.lock()) {
      device->wasArchived = false;
      device->Displayable(false);
    }
  }
  Pending().erase(found);
  Logging::WriteLog("ArchiveTransaction: the transaction was rolled back by the database",
                    Logging::kLevelAlways);
}

bool ArchiveTransaction::Succeed() {
  if (!open_) return false;
  if (!archive_.TransactionOpen()) {
    // Rolled back by the database: a RELEASE now would fail, and any other statement commit alone.
    Fail();
    return false;
  }
  if (temporary_) {
    std::vector<std::int64_t> last;
    if (!LastRows(archive_, last)) {
      Fail();
      return false;
    }
    for (std::size_t i = 0; i < last.size(); ++i) run_.rows[i].second = last[i];
    // The savepoint stays: releasing the outermost one would commit.
    open_ = false;
    Pending()[archive_.ConnectionSerial()].push_back(std::move(run_));
    turn_.Release();
    return true;
  }
  archive_.SQLExecute(std::string("RELEASE ") + kRunSavepoint);
  if (archive_.Error()) {
    Fail();
    return false;
  }
  open_ = false;
  const bool committed = CommitArchive(archive_);
  turn_.Release();
  return committed;
}

bool ArchiveTransaction::CommitArchive(Database& archive) {
  if (ArchiveTurn::HeldElsewhere(archive)) {
    // Committing now would commit part of that run; its own end commits it all.
    Logging::WriteLog("ArchiveTransaction.CommitArchive: left to the run under way", Logging::kLevelAlways);
    return false;
  }
  if (!archive.TransactionOpen()) ForgetRolledBack(archive);
  auto found = Pending().find(archive.ConnectionSerial());
  if (found != Pending().end()) {
    // The latest first: a device dropped twice gets back what it held before the first run.
    std::vector<TemporaryRun>& waiting = found->second;
    while (!waiting.empty()) {
      if (!RemoveRows(archive, waiting.back())) {
        // Committing would keep the temporary rows: nothing is committed, and the next commit
        // tries again (closing the connection undoes them).
        Logging::WriteLog("ArchiveTransaction.CommitArchive: " + archive.ErrorMessage(),
                          Logging::kLevelAlways);
        return false;
      }
      waiting.pop_back();
    }
    Pending().erase(found);
  }
  archive.Commit();
  if (archive.Error()) {
    Logging::WriteLog("ArchiveTransaction.CommitArchive: " + archive.ErrorMessage(), Logging::kLevelAlways);
    archive.Rollback();
    return false;
  }
  return true;
}

void ArchiveTransaction::CloseArchive(Database& archive) {
  // A commit that fails has logged itself and rolled back; the archive closes all the same.
  static_cast<void>(CommitArchive(archive));
  archive.Close();
}

}  // namespace qrv
