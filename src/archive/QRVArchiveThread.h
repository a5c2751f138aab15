#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backup/index/QRVmdbackup.h"
#include "backup/library/qrvDevice.h"
#include "common/Database_Utils.h"
#include "platform/db/Database.h"
#include "platform/runtime/Thread.h"
#include "platform/text/Dictionary.h"

namespace qrv {

// Prepares one device for display on a cooperative thread: its file tree and database map, and,
// when direct reading is off (archive mode), the copy of its messages, calls and notes into the
// archive database and the place of its address book. At its end it stamps the device's row in
// the archive with its last backup date and makes the device displayable.
//
// One run is one transaction of the archive (ArchiveTransaction): it is committed at the end of a
// run that succeeded and rolled back when the run fails, so the archive never holds half a
// device; a run waits for any other run on the archive to end before it begins. A copy that fails
// on its own (a damaged messages, calls or notes database) is undone by itself and the run goes
// on with the next category; the device is then not marked archived (wasArchived), so that a
// later run this session tries again. The run of a temporary (dropped) device is never committed.
//
// status: -1 until constructed (and after a construction that found no backup folder), 0 when
// constructed, one more for each database of the map taken in turn (at most 99), 100 when the run
// has ended, however it ended. Nothing else writes it, so 100 means the run is over.
class QRVArchiveThread : public Thread {
public:
  // Binds the thread to the device and prepares its quick file tree. The archive is the one the
  // application's device collection holds.
  explicit QRVArchiveThread(const qrvDevicePtr& device);
  QRVArchiveThread(const qrvDevicePtr& device, DatabasePtr archive);
  ~QRVArchiveThread() override = default;

  // Hands one database of the map, by its key, to the copy that fits it.
  void ProcessDatabase(const std::string& key);

  // The copies. Messages and notes catch their own failures: they log them and answer false,
  // and their rows are then undone by the caller. Calls raise their failure, which the caller
  // (ProcessDatabase) takes as the end of that category alone.
  bool ProcessSMS(const QRVmdbackupPtr& entry);
  void ProcessCalls(const QRVmdbackupPtr& entry);
  void ProcessCalls1(const QRVmdbackupPtr& entry);
  bool ProcessNotes(const QRVmdbackupPtr& entry);
  // The notes copy with the older notes database's names, whatever the device's version.
  bool ProcessNotes3x(const QRVmdbackupPtr& entry);
  // Records where the device's address book lies (its record file's name).
  void ProcessAddressBook(const QRVmdbackupPtr& entry);
  // The hashed name of the first file of the tree named like the path's last part; the path
  // itself when the tree has none.
  std::string Util_GetMddata(const std::string& path);

  // The archive connection this thread writes to.
  const DatabasePtr& archive() const { return archive_; }

  // The one time budget that the queries of this run on the backup's databases share: the query
  // time limit as it is when the run begins (or when a copy is first run on its own), for all of
  // them together. A copy whose query was cut by it, or that finds it spent, fails as a copy of an
  // unreadable database does.
  Database_Utils::QueryBudget& Budget();

  std::int32_t status = -1;
  // The device's database map as the run found it: category name and record, in map order.
  std::vector<std::pair<std::string, QRVmdbackupPtr>> databases;
  DatabasePtr tempdb;
  qrvDevicePtr Device;
  Dictionary MMSdata;
  std::string taskname;
  // Set when a run ended by a failure (the device then stays not displayable).
  bool failed = false;

  // The table and column names of one form of the notes database.
  struct NoteNames;

protected:
  void Event_Run() override;

private:
  bool CopyNotes(const QRVmdbackupPtr& entry, const NoteNames& names);
  void CopyCalls(const QRVmdbackupPtr& entry, const std::string& logName, bool trace);
  // Runs one category's copy in a savepoint of its own: a copy that fails leaves nothing behind,
  // and the run notes that a category failed.
  void InCategory(const std::function<bool()>& copy);
  // The device's last backup date as "<seconds since 2001>C", one value for the whole run.
  std::string ModificationDate();
  void RequireArchive() const;
  // Raises when the run's transaction is no longer open (SQLite rolled it back after a failure):
  // the run then ends without executing anything more.
  void RequireRunTransaction() const;

  DatabasePtr archive_;
  std::unique_ptr<Database_Utils::QueryBudget> budget_;
  // Set when a category of this run failed.
  bool categoryFailed_ = false;
};

using QRVArchiveThreadPtr = std::shared_ptr<QRVArchiveThread>;

}  // namespace qrv
