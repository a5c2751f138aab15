#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/ArchiveTurn.h"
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
//     again). Only what that run wrote is taken out: the rows it inserted and its changes to the
//     device's row, so a dropped copy of a device archived before leaves the archived rows alone;
//   - the archive is committed (CommitArchive) before it is closed.
// The connection commits each statement by itself outside a run; a run holds a savepoint
// ("archive_run"), which begins the transaction when none is open. Runs never interleave on the
// connection: a run holds its turn (ArchiveTurn) from its start to its end, and a commit asked
// for while another thread's run is under way is left to that run's own end.
class ArchiveTransaction {
public:
  // Waits, yielding, for the connection's turn, then sets the savepoint.
  ArchiveTransaction(Database& archive, const qrvDevicePtr& device);
  // Undoes the run unless it succeeded.
  ~ArchiveTransaction();
  ArchiveTransaction(const ArchiveTransaction&) = delete;
  ArchiveTransaction& operator=(const ArchiveTransaction&) = delete;

  // False when the turn or the savepoint could not be had; the run must not write then.
  bool IsOpen() const { return open_; }
  // The run succeeded: commits it (see above); false when the commit failed, in which case the
  // run is undone.
  bool Succeed();
  // Undoes the run now. When the database has rolled the transaction back by itself, nothing is
  // executed; the temporary runs waiting on the connection are forgotten, their rows being gone.
  void Fail();

  // Commits the archive, first taking the rows of temporary devices out. Used at the end of a
  // run and before the archive is closed. False, and nothing committed, when another thread's run
  // holds the connection, when a temporary device's rows could not be taken out, or when the
  // commit failed.
  [[nodiscard]] static bool CommitArchive(Database& archive);
  // Commits the archive (as CommitArchive), then closes it; a run still under way on another
  // thread is then undone by the closing, never committed half done.
  static void CloseArchive(Database& archive);

private:
  // A temporary device's run and what it must give back when it is taken out of the archive: the
  // rows it inserted (the internal row ids in (from, to] of each copy table, of its device) and
  // the device row's values that it overwrites.
  struct TemporaryRun {
    std::string identifier;
    std::weak_ptr<qrvDevice> device;
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;  // per copy table: (from, to]
    bool hasDeviceRow = false;
    Database::Value updated;
    Database::Value abLoc;
  };
  // The temporary runs whose rows wait uncommitted, per archive connection: by its serial, never
  // by the object's address, which a connection made after this one is let go may take over (its
  // rows are not the ones noted here).
  static std::map<std::uint64_t, std::vector<TemporaryRun>>& Pending();
  static bool RemoveRows(Database& archive, const TemporaryRun& run);
  static void ForgetRolledBack(Database& archive);
  bool NoteBefore();

  Database& archive_;
  ArchiveTurn turn_;
  bool temporary_ = false;
  bool open_ = false;
  TemporaryRun run_;
};

}  // namespace qrv
