#include "views/calls_notes_calendars/NotesData.h"

#include "backup/library/qrvDevice.h"
#include "common/Database_Utils.h"
#include "common/MyLocalizableStrings.h"
#include "export/SafeNames.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseField.h"
#include "ui/window/DevicePolicy.h"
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

// A text column as the list keeps it: its first kPreviewBytes bytes and one more, so that the
// row's cut (Preview) can tell whether it falls inside a character. A body of megabytes is never
// read whole for the list; its page and the export read it by its key.
std::string Prefix(const std::string& column) {
  return "CAST(substr(CAST(" + column + " AS BLOB), 1, " + std::to_string(kPreviewBytes + 1) + ") AS TEXT)";
}

// The select of the backup's notes with a body, oldest first. `title` is the title column, or
// NULL for a notes table that has none. Its note_id is the row of the note's body (in notes.sqlite
// the note's own row is its body's): the key its page and export read the body by, and a value the
// text export leaves out.
std::string BackupQuery(bool coreData, const std::string& title) {
  if (coreData) {
    return "SELECT znote.ROWID AS note_id, " + Prefix("znote.ZSUMMARY") +
           " AS summary, ifnull(znote.ZCREATIONDATE,'') || 'C' AS creation_date, " +
           Prefix("znotebody.ZCONTENT") + " AS data, " + title +
           " AS title FROM ZNOTE znote, ZNOTEBODY znotebody WHERE znote.ROWID=znotebody.Z_PK "
           "ORDER BY znote.ZCREATIONDATE";
  }
  return "SELECT note_bodies.ROWID AS note_id, " + Prefix("note.summary") +
         " AS summary, ifnull(note.creation_date,'') || 'C' AS creation_date, " + Prefix("note_bodies.data") +
         " AS data, " + title +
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

// The archive's rows of the device, their texts as the list keeps them; note_id is the row of the
// body, as for the backup.
RecordSetPtr ReadArchive(Database& db, const std::string& identifier) {
  return db.SQLSelect("SELECT rowid AS note_id," + Prefix("summary") +
                          " AS summary,creation_date,modification_date," + Prefix("data") +
                          " AS data,device_id "
                          "FROM note_bodies WHERE device_id=? COLLATE NOCASE "
                          "ORDER BY creation_date,modification_date",
                      {identifier});
}

// The first part of a text that a row reads.
std::string Preview(const std::string& text) {
  return std::string(SafeNames::CutOnCharacter(text, static_cast<std::size_t>(kPreviewBytes)));
}

}  // namespace

std::optional<NotesRead> Read(qrvDevice& device, Source source) {
  const bool coreData = device.versionInt() >= kCoreDataVersion;
  const CategoryDatabase::Opened opened = CategoryDatabase::Connect(
      device, source, MyLocalizableStrings::kNotesCategory(), Tables(device, source), kLogName);
  if (!opened.db) return std::nullopt;
  Database& db = *opened.db;
  NotesRead read;
  read.backup = opened.backup;
  read.records = source == Source::Backup ? ReadBackup(db, coreData) : ReadArchive(db, device.identifier());
  if (!read.records) {
    Logging::WriteLog(std::string(kLogName) + ": the query failed: " + db.ErrorMessage(),
                      Logging::kLevelAlways);
    return std::nullopt;
  }
  // A row holds only the first part of each text: its page and export read the body by its key.
  RecordSet& rows = *read.records;
  read.entries.reserve(static_cast<std::size_t>(rows.RecordCount()));
  for (rows.MoveFirst(); !rows.IsEOF(); rows.MoveNext()) {
    NoteEntry note;
    note.key = rows.Field("note_id").StringValue();
    note.body = Preview(rows.Field("data").StringValue());
    const DatabaseField title = rows.Field("title");
    if (!title.IsNil()) note.title = Preview(title.StringValue());
    note.summary = Preview(rows.Field("summary").StringValue());
    note.creationDate = rows.Field("creation_date").StringValue();
    read.entries.push_back(std::move(note));
  }
  rows.MoveFirst();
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
  std::string where = " FROM " + table + " WHERE ROWID=?";
  std::vector<Database::Value> keys{CategoryDatabase::Key(key)};
  if (source == Source::Archive) {
    where += " AND device_id=? COLLATE NOCASE";
    keys.emplace_back(device.identifier());
  }
  // Each statement reads the stored body once (SQLite loads a value whole to work on it): a body
  // of megabytes is never held twice over for a page that shows its first part.
  const auto select = [&](const std::string& what, std::vector<Database::Value> params) -> RecordSetPtr {
    RecordSetPtr rows = db.SQLSelect("SELECT " + what + where, params);
    if (rows && !rows->IsEOF()) return rows;
    Logging::WriteLog(std::string(kBodyLogName) + ": no note " + key + " (" + db.ErrorMessage() + ")",
                      Logging::kLevelAlways);
    return nullptr;
  };
  NoteBody body;
  if (limitBytes < 0) {
    const RecordSetPtr rows = select(column, keys);
    if (!rows) return std::nullopt;
    body.text = rows->IdxField(1).StringValue();
    body.totalBytes = static_cast<std::int64_t>(body.text.size());
    return body;
  }
  // The bytes of the body as its text is stored, one more than asked, so that the cut can tell
  // whether it falls inside a character.
  const std::string bytes = "CAST(" + column + " AS BLOB)";
  std::vector<Database::Value> params{Database::Value(limitBytes + 1)};
  params.insert(params.end(), keys.begin(), keys.end());
  const RecordSetPtr part = select("substr(" + bytes + ", 1, ?)", params);
  if (!part) return std::nullopt;
  body.text = part->IdxField(1).StringValue();
  body.totalBytes = static_cast<std::int64_t>(body.text.size());
  if (body.totalBytes > limitBytes) {
    const RecordSetPtr length = select("length(" + bytes + ")", keys);
    if (!length) return std::nullopt;
    body.totalBytes = length->IdxField(1).Int64Value();
  }
  body.text.resize(SafeNames::CutOnCharacter(body.text, static_cast<std::size_t>(limitBytes)).size());
  return body;
}

std::optional<NoteBody> Body(const std::shared_ptr<qrvDevice>& device, const std::string& key,
                             std::int64_t limitBytes) {
  if (!CheckedDevice(device, DevicePolicy::Log, kBodyLogName)) return std::nullopt;
  return Body(*device, CurrentSource(), key, limitBytes);
}

}  // namespace qrv::NotesData
