#include "diagnostics/ArchiveDeviceList.h"

#include "archive/ArchiveSchema.h"
#include "common/StringTools.h"
#include "log/Logging.h"
#include "platform/db/RecordSet.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

bool HasTable(Database& db, const std::string& name) {
  const RecordSetPtr rows =
      db.SQLSelect("SELECT name FROM sqlite_master WHERE type='table' AND name=?", {name});
  return rows && !db.Error() && !rows->IsEOF();
}

ArchiveDeviceList Refused(std::string why) {
  ArchiveDeviceList list;
  list.refusal = std::move(why);
  return list;
}

// Why the connected file is no archive this program may list, or empty when it is one.
std::string Judge(Database& db) {
  // sqlite_master is read first: a file that is not a database fails here.
  if (!HasTable(db, "devices")) {
    return db.Error() ? "the file is not a database: " + db.ErrorMessage()
                      : "the database has no devices table";
  }
  // The rows are read by these two columns.
  db.SQLSelect("SELECT identifier, device_name FROM devices LIMIT 0");
  if (db.Error()) return "its devices cannot be read: " + db.ErrorMessage();
  if (HasTable(db, "version_info")) {
    const std::string version = ArchiveSchema::StoredVersion(db);
    if (db.Error()) return "its version cannot be read: " + db.ErrorMessage();
    if (StringTools::versionIsLowerThan(ArchiveSchema::kCurrentVersion, version, 3)) {
      return "the archive was written by a newer version (" + version + ")";
    }
  }
  return {};
}

// Why nothing can be written to the file, or empty when a write goes through. The write is real
// (it takes the write lock and makes the journal beside the file) and is rolled back, so the file
// stays as it was; a file the system keeps read-only, or in a folder where no journal can be made,
// fails here rather than at the archive's first run.
std::string WriteRefusal(Database& db) {
  db.SQLExecute("BEGIN IMMEDIATE");
  if (db.Error()) return db.ErrorMessage();
  db.SQLExecute("CREATE TABLE qrv_write_check(x)");
  const std::string failure = db.Error() ? db.ErrorMessage() : std::string();
  db.Rollback();
  return failure;
}

}  // namespace

ArchiveDeviceList ArchiveDeviceList::Read(const FolderItemPtr& file) {
  if (!file || !file->Exists() || file->Directory()) return Refused("no such archive file");
  {
    ProtectedDB judged(file, false);
    if (!judged.Connect()) return Refused("the file cannot be opened as a database");
    if (std::string why = Judge(judged); !why.empty()) return Refused(why);
  }
  auto db = std::make_shared<ProtectedDB>(file, true);
  if (!db->Connect()) return Refused("the file cannot be opened for writing: " + db->ErrorMessage());
  if (const std::string why = WriteRefusal(*db); !why.empty()) {
    return Refused("the file cannot be written: " + why);
  }
  // The archive thread writes in the current schema: an older archive would lose what it is given.
  if (const std::string version = ArchiveSchema::StoredVersion(*db);
      !CIEquals(version, ArchiveSchema::kCurrentVersion)) {
    const ArchiveSchema::Upgrade upgrade = ArchiveSchema::UpgradeWhole(*db);
    if (!upgrade.failure.empty()) {
      return Refused("its schema (" + (version.empty() ? std::string("without a version") : version) +
                     ") cannot be brought up to date: " + upgrade.failure);
    }
  }
  const RecordSetPtr rows = db->SQLSelect("SELECT identifier, device_name FROM devices");
  if (!rows || db->Error()) {
    return Refused("its devices cannot be read: " + db->ErrorMessage());
  }
  ArchiveDeviceList list;
  for (; !rows->IsEOF(); rows->MoveNext()) {
    list.rows.push_back(
        Row{rows->Field("identifier").StringValue(), rows->Field("device_name").StringValue()});
  }
  list.archive = std::move(db);
  return list;
}

}  // namespace qrv
