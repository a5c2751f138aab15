#pragma once

#include <memory>
#include <string>

#include "backup/library/qrvDevice.h"
#include "platform/db/Database.h"

namespace qrv {

// The archive's transaction policy. One run of the archive thread for one device is one unit:
//   - it is undone when it does not succeed, so the archive never holds half a device;
//   - a run that succeeds is committed at its end, together with anything still uncommitted
//     before it;
//   - the run of a temporary (dropped) device is never committed: its rows stay uncommitted and
//     visible on the connection while the program runs, and are taken out of the archive before
//     anything is committed (the device then counts as not archived, so a later display copies it
//     again);
//   - the archive is committed (CommitArchive) before it is closed.
// The connection commits each statement by itself outside a run; a run holds a savepoint
// ("archive_run"), which begins the transaction when none is open.
class ArchiveTransaction {
 public:
  ArchiveTransaction(Database& archive, const qrvDevicePtr& device);
  // Undoes the run unless it succeeded.
  ~ArchiveTransaction();
  ArchiveTransaction(const ArchiveTransaction&) = delete;
  ArchiveTransaction& operator=(const ArchiveTransaction&) = delete;

  // False when the savepoint could not be set; the run must not write then.
  bool IsOpen() const { return open_; }
  // The run succeeded: commits it (see above); false when the commit failed, in which case the
  // run is undone.
  bool Succeed();
  // Undoes the run now.
  void Fail();

  // Commits the archive, first taking the rows of temporary devices out. Used at the end of a
  // run and before the archive is closed.
  static bool CommitArchive(Database& archive);
  // Commits the archive, then closes it.
  static void CloseArchive(Database& archive);

 private:
  Database& archive_;
  std::weak_ptr<qrvDevice> device_;
  std::string identifier_;
  bool temporary_ = false;
  bool open_ = false;
};

}  // namespace qrv
