#include "archive/ArchiveTransaction.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "common/Logging.h"
#include "platform/db/RecordSet.h"

namespace qrv {

namespace {

constexpr const char* kRunSavepoint = "archive_run";
// The tables a run copies rows into.
constexpr std::array<const char*, 3> kCopyTables = {"message", "call", "note_bodies"};

// A temporary device's run that waits, uncommitted, to be taken out: the rows it inserted (the
// internal row ids in (from, to] of each copy table, of its device) and the device row's values
// before it.
struct PendingDevice {
  std::string identifier;
  std::weak_ptr<qrvDevice> device;
  std::vector<std::pair<std::int64_t, std::int64_t>> rows;  // per copy table: (from, to]
  bool hasDeviceRow = false;
  Database::Value updated;
  Database::Value abLoc;
};

// The temporary devices whose rows wait uncommitted, per archive connection. Everything runs on
// the cooperative threads of one OS thread, so nothing here is locked.
std::map<const Database*, std::vector<PendingDevice>>& Pending() {
  static std::map<const Database*, std::vector<PendingDevice>> pending;
  return pending;
}

// The highest internal row id of a copy table ("_rowid_": message and call declare a column of
// their own named ROWID); 0 when empty; -1 when it cannot be read.
std::int64_t LastRow(Database& archive, const char* table) {
  RecordSetPtr rows = archive.SQLSelect(std::string("SELECT max(_rowid_) FROM ") + table);
  if (!rows || rows->IsEOF()) return -1;
  return rows->IdxField(1).IsNull() ? 0 : rows->IdxField(1).Int64Value();
}

Database::Value ValueOf(const DatabaseField& field) {
  return field.IsNull() ? Database::Value() : Database::Value(field.StringValue());
}

// Takes a temporary device's run out of the archive (it was never to be committed): the rows it
// inserted and what it wrote into the device's row. False when a statement failed.
bool RemoveRows(Database& archive, const PendingDevice& pending) {
  for (std::size_t i = 0; i < kCopyTables.size(); ++i) {
    archive.SQLExecute(std::string("DELETE FROM ") + kCopyTables[i] + " WHERE device_id=? AND _rowid_>? AND _rowid_<=?",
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

}  // namespace

ArchiveTransaction::ArchiveTransaction(Database& archive, const qrvDevicePtr& device)
    : archive_(archive), turn_(archive, false) {
  if (device) {
    device_ = device;
    identifier_ = device->identifier();
    temporary_ = device->isDragitem;
  }
  if (!turn_.Held() || !archive_.Connect()) return;
  archive_.SQLExecute(std::string("SAVEPOINT ") + kRunSavepoint);
  open_ = !archive_.Error();
  if (open_ && temporary_ && !NoteBefore()) Fail();
}

bool ArchiveTransaction::NoteBefore() {
  for (const char* table : kCopyTables) {
    const std::int64_t last = LastRow(archive_, table);
    if (last < 0) return false;
    before_.lastRows.push_back(last);
  }
  RecordSetPtr row = archive_.SQLSelect("SELECT updated, ab_loc FROM devices WHERE identifier=?", {identifier_});
  if (!row) return false;
  before_.hasDeviceRow = !row->IsEOF();
  if (before_.hasDeviceRow) {
    before_.updated = ValueOf(row->Field("updated"));
    before_.abLoc = ValueOf(row->Field("ab_loc"));
  }
  return true;
}

ArchiveTransaction::~ArchiveTransaction() { Fail(); }

void ArchiveTransaction::Fail() {
  if (open_) {
    open_ = false;
    archive_.SQLExecute(std::string("ROLLBACK TO ") + kRunSavepoint + "; RELEASE " + kRunSavepoint);
  }
  turn_.Release();
}

bool ArchiveTransaction::Succeed() {
  if (!open_) return false;
  if (temporary_) {
    PendingDevice pending{identifier_, device_, {}, before_.hasDeviceRow, before_.updated, before_.abLoc};
    for (std::size_t i = 0; i < kCopyTables.size(); ++i) {
      const std::int64_t last = LastRow(archive_, kCopyTables[i]);
      if (last < 0) {
        Fail();
        return false;
      }
      pending.rows.emplace_back(before_.lastRows[i], last);
    }
    // The savepoint stays: releasing the outermost one would commit.
    open_ = false;
    Pending()[&archive_].push_back(std::move(pending));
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
    Logging::WriteLog("ArchiveTransaction.CommitArchive: left to the run under way", 3);
    return false;
  }
  auto found = Pending().find(&archive);
  if (found != Pending().end()) {
    // The latest first: a device dropped twice gets back what it held before the first run.
    std::vector<PendingDevice>& waiting = found->second;
    while (!waiting.empty()) {
      if (!RemoveRows(archive, waiting.back())) {
        // Committing would keep the temporary rows: nothing is committed, and the next commit
        // tries again (closing the connection undoes them).
        Logging::WriteLog("ArchiveTransaction.CommitArchive: " + archive.ErrorMessage(), 3);
        return false;
      }
      waiting.pop_back();
    }
    Pending().erase(found);
  }
  archive.Commit();
  if (archive.Error()) {
    Logging::WriteLog("ArchiveTransaction.CommitArchive: " + archive.ErrorMessage(), 3);
    archive.Rollback();
    return false;
  }
  return true;
}

void ArchiveTransaction::CloseArchive(Database& archive) {
  CommitArchive(archive);
  archive.Close();
}

}  // namespace qrv
