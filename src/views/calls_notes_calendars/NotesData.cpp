#include "views/calls_notes_calendars/NotesData.h"

#include "backup/library/qrvDevice.h"
#include "common/Database_Utils.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseField.h"
#include "views/calls_notes_calendars/CategoryDatabase.h"

namespace qrv::NotesData {

namespace {

constexpr int kCoreDataVersion = 40000;

constexpr char kLogName[] = "Main.ListNotes";

// The select of the backup's notes with a body, oldest first. `title` is the title column, or
// NULL for a notes table that has none.
std::string BackupQuery(bool coreData, const std::string& title) {
  if (coreData) {
    return "SELECT znote.ROWID AS note_id, znote.ZSUMMARY AS summary, "
           "ifnull(znote.ZCREATIONDATE,'') || 'C' AS creation_date, znotebody.ZCONTENT AS data, " +
           title +
           " AS title FROM ZNOTE znote, ZNOTEBODY znotebody WHERE znote.ROWID=znotebody.Z_PK "
           "ORDER BY znote.ZCREATIONDATE";
  }
  return "SELECT note.ROWID AS note_id, note.summary AS summary, "
         "ifnull(note.creation_date,'') || 'C' AS creation_date, note_bodies.data AS data, " +
         title +
         " AS title FROM note, note_bodies WHERE note.ROWID=note_bodies.note_id "
         "ORDER BY note.creation_date";
}

RecordSetPtr ReadBackup(Database& db, bool coreData) {
  RecordSetPtr rows = db.SQLSelect(BackupQuery(coreData, coreData ? "znote.ZTITLE" : "note.title"));
  if (rows) return rows;
  // The title is the one column a list can do without: a notes table without it is listed
  // untitled rather than not at all.
  Logging::WriteLog(std::string(kLogName) + ": no titles (" + db.ErrorMessage() + ")", Logging::kLevelAlways);
  return db.SQLSelect(BackupQuery(coreData, "NULL"));
}

}  // namespace

std::optional<NotesRead> Read(qrvDevice& device, Source source) {
  const bool coreData = device.versionInt() >= kCoreDataVersion;
  const std::vector<std::string> tables = source == Source::Archive ? std::vector<std::string>{"note_bodies"}
                                          : coreData ? std::vector<std::string>{"ZNOTE", "ZNOTEBODY"}
                                                     : std::vector<std::string>{"note", "note_bodies"};
  const CategoryDatabase::Opened opened =
      CategoryDatabase::Connect(device, source, MyLocalizableStrings::kNotesCategory(), tables, kLogName);
  if (!opened.db) return std::nullopt;
  Database& db = *opened.db;
  NotesRead read;
  read.backup = opened.backup;
  read.records = source == Source::Backup
                     ? ReadBackup(db, coreData)
                     : db.SQLSelect(
                           "SELECT note_id,summary,creation_date,modification_date,data,device_id "
                           "FROM note_bodies WHERE device_id=? COLLATE NOCASE "
                           "ORDER BY creation_date,modification_date",
                           {device.identifier()});
  if (!read.records) {
    Logging::WriteLog(std::string(kLogName) + ": the query failed: " + db.ErrorMessage(),
                      Logging::kLevelAlways);
    return std::nullopt;
  }
  RecordSet& rows = *read.records;
  read.entries.reserve(static_cast<std::size_t>(rows.RecordCount()));
  for (rows.MoveFirst(); !rows.IsEOF(); rows.MoveNext()) {
    NoteEntry note;
    note.body = rows.Field("data").StringValue();
    const DatabaseField title = rows.Field("title");
    if (!title.IsNil()) note.title = title.StringValue();
    note.summary = rows.Field("summary").StringValue();
    note.creationDate = rows.Field("creation_date").StringValue();
    read.entries.push_back(std::move(note));
  }
  return read;
}

}  // namespace qrv::NotesData
