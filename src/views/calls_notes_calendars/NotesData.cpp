#include "views/calls_notes_calendars/NotesData.h"

#include "backup/library/qrvDevice.h"
#include "common/Database_Utils.h"
#include "common/MyLocalizableStrings.h"
#include "common/buildSettings.h"
#include "export/SafeNames.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseField.h"
#include "views/calls_notes_calendars/CategoryDatabase.h"

namespace qrv::NotesData {

namespace {

constexpr int kCoreDataVersion = 40000;

constexpr char kLogName[] = "Main.ListNotes";
constexpr char kBodyLogName[] = "Main.Display_showNote";

// The tables the notes screens read in a source, each of which must be a plain table.
std::vector<std::string> Tables(qrvDevice& device, Source source) {
  if (source == Source::Archive) return {"note_bodies"};
  return device.versionInt() >= kCoreDataVersion ? std::vector<std::string>{"ZNOTE", "ZNOTEBODY"}
                                                 : std::vector<std::string>{"note", "note_bodies"};
}

// The select of the backup's notes with a body, oldest first. `title` is the title column, or
// NULL for a notes table that has none. As the export's records: every column whole. As the
// list's rows (`preview`): the body's row as the key, and the texts cut to what a row shows
// (?1 characters).
std::string BackupQuery(bool coreData, const std::string& title, bool preview) {
  const auto cut = [preview](const std::string& column) {
    return preview ? "substr(" + column + ", 1, ?1)" : column;
  };
  const std::string key =
      preview ? (coreData ? "znotebody.ROWID AS body_key, " : "note_bodies.ROWID AS body_key, ")
              : std::string();
  const std::string titleColumn = title == "NULL" ? title : cut(title);
  if (coreData) {
    return "SELECT " + key + "znote.ROWID AS note_id, " + cut("znote.ZSUMMARY") +
           " AS summary, ifnull(znote.ZCREATIONDATE,'') || 'C' AS creation_date, " +
           cut("znotebody.ZCONTENT") + " AS data, " + titleColumn +
           " AS title FROM ZNOTE znote, ZNOTEBODY znotebody WHERE znote.ROWID=znotebody.Z_PK "
           "ORDER BY znote.ZCREATIONDATE";
  }
  return "SELECT " + key + "note.ROWID AS note_id, " + cut("note.summary") +
         " AS summary, ifnull(note.creation_date,'') || 'C' AS creation_date, " + cut("note_bodies.data") +
         " AS data, " + titleColumn +
         " AS title FROM note, note_bodies WHERE note.ROWID=note_bodies.note_id "
         "ORDER BY note.creation_date";
}

RecordSetPtr ReadBackup(Database& db, bool coreData, bool preview) {
  const std::vector<Database::Value> params =
      preview ? std::vector<Database::Value>{Database::Value(kPreviewCharacters)}
              : std::vector<Database::Value>{};
  RecordSetPtr rows =
      db.SQLSelect(BackupQuery(coreData, coreData ? "znote.ZTITLE" : "note.title", preview), params);
  if (rows) return rows;
  // The title is the one column a list can do without: a notes table without it is listed
  // untitled rather than not at all.
  Logging::WriteLog(std::string(kLogName) + ": no titles (" + db.ErrorMessage() + ")", Logging::kLevelAlways);
  return db.SQLSelect(BackupQuery(coreData, "NULL", preview), params);
}

RecordSetPtr ReadArchive(Database& db, const std::string& identifier, bool preview) {
  if (preview) {
    return db.SQLSelect(
        "SELECT rowid AS body_key, substr(summary, 1, ?) AS summary, creation_date, substr(data, 1, ?) AS "
        "data "
        "FROM note_bodies WHERE device_id=? COLLATE NOCASE ORDER BY creation_date,modification_date",
        {kPreviewCharacters, kPreviewCharacters, identifier});
  }
  return db.SQLSelect(
      "SELECT note_id,summary,creation_date,modification_date,data,device_id "
      "FROM note_bodies WHERE device_id=? COLLATE NOCASE "
      "ORDER BY creation_date,modification_date",
      {identifier});
}

}  // namespace

Source CurrentSource() { return buildSettings::File_enableDirectRead() ? Source::Backup : Source::Archive; }

std::optional<NotesRead> Read(qrvDevice& device, Source source) {
  const bool coreData = device.versionInt() >= kCoreDataVersion;
  const CategoryDatabase::Opened opened = CategoryDatabase::Connect(
      device, source, MyLocalizableStrings::kNotesCategory(), Tables(device, source), kLogName);
  if (!opened.db) return std::nullopt;
  Database& db = *opened.db;
  NotesRead read;
  read.backup = opened.backup;
  // The export's records, whole: the list's Export All writes them.
  read.records = source == Source::Backup ? ReadBackup(db, coreData, false)
                                          : ReadArchive(db, device.identifier(), false);
  // The rows: only what a row shows.
  const RecordSetPtr rows = read.records
                                ? (source == Source::Backup ? ReadBackup(db, coreData, true)
                                                            : ReadArchive(db, device.identifier(), true))
                                : nullptr;
  if (!read.records || !rows) {
    Logging::WriteLog(std::string(kLogName) + ": the query failed: " + db.ErrorMessage(),
                      Logging::kLevelAlways);
    return std::nullopt;
  }
  read.entries.reserve(static_cast<std::size_t>(rows->RecordCount()));
  for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext()) {
    NoteEntry note;
    note.key = rows->Field("body_key").StringValue();
    note.body = rows->Field("data").StringValue();
    const DatabaseField title = rows->Field("title");
    if (!title.IsNil()) note.title = title.StringValue();
    note.summary = rows->Field("summary").StringValue();
    note.creationDate = rows->Field("creation_date").StringValue();
    read.entries.push_back(std::move(note));
  }
  return read;
}

std::optional<NoteBody> Body(qrvDevice& device, Source source, const std::string& key,
                             std::int64_t limitBytes) {
  const CategoryDatabase::Opened opened = CategoryDatabase::Connect(
      device, source, MyLocalizableStrings::kNotesCategory(), Tables(device, source), kBodyLogName);
  if (!opened.db) return std::nullopt;
  Database& db = *opened.db;
  const bool coreData = device.versionInt() >= kCoreDataVersion;
  const std::string column = source == Source::Archive ? "data" : coreData ? "ZCONTENT" : "data";
  const std::string table = source == Source::Archive ? "note_bodies"
                            : coreData                ? "ZNOTEBODY"
                                                      : "note_bodies";
  // The bytes of the body as its text is stored. A part is read one byte longer than asked, so
  // that the cut can tell whether it falls inside a character.
  const std::string bytes = "CAST(" + column + " AS BLOB)";
  std::string sql = "SELECT " + (limitBytes < 0 ? column : "substr(" + bytes + ", 1, ?)") + ", length(" +
                    bytes + ") FROM " + table + " WHERE ROWID=?";
  std::vector<Database::Value> params;
  if (limitBytes >= 0) params.emplace_back(limitBytes + 1);
  params.push_back(CategoryDatabase::Key(key));
  if (source == Source::Archive) {
    sql += " AND device_id=? COLLATE NOCASE";
    params.emplace_back(device.identifier());
  }
  const RecordSetPtr rows = db.SQLSelect(sql, params);
  if (!rows || rows->IsEOF()) {
    Logging::WriteLog(std::string(kBodyLogName) + ": no note " + key + " (" + db.ErrorMessage() + ")",
                      Logging::kLevelAlways);
    return std::nullopt;
  }
  NoteBody body;
  body.totalBytes = rows->IdxField(2).Int64Value();
  body.text = rows->IdxField(1).StringValue();
  if (limitBytes >= 0)
    body.text.resize(SafeNames::CutOnCharacter(body.text, static_cast<std::size_t>(limitBytes)).size());
  return body;
}

std::optional<NoteBody> Body(const std::shared_ptr<qrvDevice>& device, const std::string& key,
                             std::int64_t limitBytes) {
  if (!device) {
    Logging::WriteLog(std::string(kBodyLogName) + ": no current device", Logging::kLevelAlways);
    return std::nullopt;
  }
  return Body(*device, CurrentSource(), key, limitBytes);
}

}  // namespace qrv::NotesData
