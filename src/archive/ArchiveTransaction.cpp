#include "archive/ArchiveTransaction.h"

#include <map>
#include <utility>
#include <vector>

#include "common/Logging.h"

namespace qrv {

namespace {

constexpr const char* kRunSavepoint = "archive_run";

struct PendingDevice {
  std::string identifier;
  std::weak_ptr<qrvDevice> device;
};

// The temporary devices whose rows wait uncommitted, per archive connection. Everything runs on
// the cooperative threads of one OS thread, so nothing here is locked.
std::map<const Database*, std::vector<PendingDevice>>& Pending() {
  static std::map<const Database*, std::vector<PendingDevice>> pending;
  return pending;
}

// Takes a temporary device's rows out of the archive (they were never to be committed).
void RemoveRows(Database& archive, const PendingDevice& pending) {
  for (const char* table : {"message", "call", "note_bodies"}) {
    archive.SQLExecute(std::string("DELETE FROM ") + table + " WHERE device_id=?", {pending.identifier});
  }
  archive.SQLExecute("UPDATE devices SET updated=NULL WHERE identifier=?", {pending.identifier});
  if (qrvDevicePtr device = pending.device.lock()) {
    device->wasArchived = false;
    device->Displayable(false);
  }
}

}  // namespace

ArchiveTransaction::ArchiveTransaction(Database& archive, const qrvDevicePtr& device) : archive_(archive) {
  if (device) {
    device_ = device;
    identifier_ = device->identifier();
    temporary_ = device->isDragitem;
  }
  if (!archive_.Connect()) return;
  archive_.SQLExecute(std::string("SAVEPOINT ") + kRunSavepoint);
  open_ = !archive_.Error();
}

ArchiveTransaction::~ArchiveTransaction() { Fail(); }

void ArchiveTransaction::Fail() {
  if (!open_) return;
  open_ = false;
  archive_.SQLExecute(std::string("ROLLBACK TO ") + kRunSavepoint + "; RELEASE " + kRunSavepoint);
}

bool ArchiveTransaction::Succeed() {
  if (!open_) return false;
  if (temporary_) {
    // The savepoint stays: releasing the outermost one would commit.
    open_ = false;
    Pending()[&archive_].push_back({identifier_, device_});
    return true;
  }
  archive_.SQLExecute(std::string("RELEASE ") + kRunSavepoint);
  if (archive_.Error()) {
    Fail();
    return false;
  }
  open_ = false;
  return CommitArchive(archive_);
}

bool ArchiveTransaction::CommitArchive(Database& archive) {
  auto found = Pending().find(&archive);
  if (found != Pending().end()) {
    for (const PendingDevice& pending : found->second) RemoveRows(archive, pending);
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
