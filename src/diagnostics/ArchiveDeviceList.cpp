#include "diagnostics/ArchiveDeviceList.h"

#include "archive/ArchiveSchema.h"
#include "common/StringTools.h"
#include "log/Logging.h"
#include "platform/db/RecordSet.h"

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

}  // namespace

ArchiveDeviceList ArchiveDeviceList::Read(const FolderItemPtr& file) {
  if (!file || !file->Exists() || file->Directory()) return Refused("no such archive file");
  auto db = std::make_shared<ProtectedDB>(file, false);
  if (!db->Connect()) return Refused("the file cannot be opened as a database");
  // sqlite_master is read first: a file that is not a database fails here.
  if (!HasTable(*db, "devices")) {
    return Refused(db->Error() ? "the file is not a database: " + db->ErrorMessage()
                               : "the database has no devices table");
  }
  if (HasTable(*db, "version_info")) {
    const std::string version = ArchiveSchema::StoredVersion(*db);
    if (db->Error()) return Refused("its version cannot be read: " + db->ErrorMessage());
    if (StringTools::versionIsLowerThan(ArchiveSchema::kCurrentVersion, version, 3)) {
      return Refused("the archive was written by a newer version (" + version + ")");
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
