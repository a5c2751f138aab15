// The note copy: every note of a backup with its body; the archive's unique index on the device
// and the body keeps each body once per device.
#include <exception>
#include <string>

#include "archive/ArchiveSql.h"
#include "archive/QRVArchiveThread.h"
#include "common/Database_Utils.h"
#include "log/Logging.h"
#include "platform/db/DatabaseRecord.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"
#include "plist/bplist.h"

namespace qrv {

// The names of the notes database: the older "notes.db" ones, or the "notes.sqlite" ones of
// version 4.0 and later.
struct QRVArchiveThread::NoteNames {
  std::string noteTable, keyColumn, creationColumn, titleColumn, summaryColumn, bodyTable, bodyKeyColumn,
      bodyColumn;
};

namespace {

constexpr int kSqliteConstraint = 19;

const QRVArchiveThread::NoteNames& OlderNames() {
  static const QRVArchiveThread::NoteNames names{"Note",    "ROWID",       "creation_date", "title",
                                                 "summary", "note_bodies", "note_id",       "data"};
  return names;
}

const QRVArchiveThread::NoteNames& NewerNames() {
  static const QRVArchiveThread::NoteNames names{"ZNOTE",    "Z_PK",      "ZCREATIONDATE", "ZTITLE",
                                                 "ZSUMMARY", "ZNOTEBODY", "ZOWNER",        "ZCONTENT"};
  return names;
}

// The field of the current row named `name`; raises when the rows have no such column.
DatabaseField Required(const RecordSet& rows, const std::string& name) {
  DatabaseField field = rows.Field(name);
  if (field.IsNil()) throw NilObjectException("the notes have no column " + name);
  return field;
}

}  // namespace

bool QRVArchiveThread::ProcessNotes(const QRVmdbackupPtr& entry) {
  return CopyNotes(entry, Device->versionInt() >= 40000 ? NewerNames() : OlderNames());
}

bool QRVArchiveThread::ProcessNotes3x(const QRVmdbackupPtr& entry) { return CopyNotes(entry, OlderNames()); }

bool QRVArchiveThread::CopyNotes(const QRVmdbackupPtr& entry, const NoteNames& names) {
  const std::string identifier = Device->identifier();
  Logging::WriteLog(
      "QRVArchiveThread.ProcessNotes @" + identifier + " +" + (entry ? entry->name() : std::string()),
      Logging::kLevelAlways);
  try {
    RequireArchive();
    DatabasePtr backup = entry ? entry->Database() : nullptr;
    if (!backup) throw NilObjectException("no database for the notes");
    if (!backup->Connect()) {
      Logging::WriteLog(
          "QRVArchiveThread.ProcessNotes could not open " + entry->name() + ": " + backup->ErrorMessage(),
          Logging::kLevelAlways);
      return false;
    }
    // "rowid AS ROWID" makes the older table's own row id readable under the name the copy reads
    // the key by; the newer table carries it as its Z_PK column as well.
    if (!Database_Utils::OnlyTables(*backup, {names.noteTable, names.bodyTable})) {
      Logging::WriteLog("QRVArchiveThread.ProcessNotes: the notes of " + entry->name() + " are no table",
                        Logging::kLevelAlways);
      return false;
    }
    // Every note in key order, whatever the sign of its key.
    RecordSetPtr notes = Budget().Select(
        *backup, "SELECT rowid AS ROWID, * from " + names.noteTable + " ORDER BY " + names.keyColumn, {},
        "the notes of " + entry->name());
    if (!notes) throw DatabaseException("notes: " + backup->ErrorMessage(), backup->ErrorCode());

    const std::string modified = ModificationDate();
    // The unique index refuses a body archived before. An archive whose older rows keep the index
    // from being made has nothing to refuse it: the body is looked for instead.
    const bool indexed = ArchiveSql::IndexExists(*archive_, "hash");
    while (!notes->IsEOF()) {
      DatabaseField keyField = notes->Field(names.keyColumn);
      const std::int64_t key = keyField.IsNil() ? 0 : keyField.Int64Value();
      DatabaseRecord record;
      record.Column("device_id", identifier);
      record.Column("note_id", std::to_string(key));
      record.Column("creation_date", Required(*notes, names.creationColumn).StringValue() + "C");
      record.Column("modification_date", modified);
      record.Column("title", Required(*notes, names.titleColumn).StringValue());
      record.Column("summary", Required(*notes, names.summaryColumn).StringValue());

      RecordSetPtr bodies = Budget().Select(
          *backup,
          "SELECT " + names.bodyColumn + " from " + names.bodyTable + " WHERE " + names.bodyKeyColumn + "=?",
          {key}, "a note's body");
      if (!bodies) throw DatabaseException("note bodies: " + backup->ErrorMessage(), backup->ErrorCode());
      bool hasBody = false;
      std::string body;
      for (; !bodies->IsEOF(); bodies->MoveNext()) {
        body = bodies->Field(names.bodyColumn).StringValue();
        record.Column("data", body);
        hasBody = true;
      }
      notes->MoveNext();

      // A note without a body is looked for, so that no run adds it twice (the index lets any
      // number of empty bodies in).
      bool archived = false;
      if (!hasBody) {
        RecordSetPtr held = archive_->SQLSelect(
            "SELECT 1 FROM note_bodies WHERE device_id=? AND note_id=? AND data IS NULL", {identifier, key});
        archived = held && !held->IsEOF();
      } else if (!indexed) {
        RecordSetPtr held = archive_->SQLSelect(
            "SELECT 1 FROM note_bodies WHERE device_id=? AND data=? LIMIT 1", {identifier, body});
        if (!held) throw DatabaseException("note lookup: " + archive_->ErrorMessage(), archive_->ErrorCode());
        archived = !held->IsEOF();
      }
      if (!archived) {
        archive_->InsertRecord("note_bodies", record);
        if (archive_->Error() && (archive_->ErrorCode() & 0xFF) != kSqliteConstraint) {
          throw DatabaseException("note insert: " + archive_->ErrorMessage(), archive_->ErrorCode());
        }
      }
      Application::YieldToNextThread();
    }
    return true;
  } catch (const RuntimeException& e) {
    Logging::WriteFailure("QRVArchiveThread.ProcessNotes Exception.", e);
    return false;
  }
}

std::string QRVArchiveThread::Util_GetMddata(const std::string& path) {
  std::string result = path;
  const std::size_t slash = path.rfind('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  std::shared_ptr<bplist> tree = Device->filetree();
  if (!tree || !tree->xmlplist) throw NilObjectException("QRVArchiveThread.Util_GetMddata: no file tree");
  // The name goes into the query as an XPath literal, whatever quotes it holds.
  XmlNodeListPtr keys = tree->DoXQL(tree->xmlplist->DocumentElement(), "//key[.=" + XPathLiteral(last) + "]");
  if (!keys) throw NilObjectException("QRVArchiveThread.Util_GetMddata: the query failed");
  if (keys->Length() > 0) {
    XmlNodePtr value = keys->Item(0)->NextSibling();
    while (value && value->Type() != XmlNodeType::Element) value = value->NextSibling();
    if (!value || !value->FirstChild()) throw NilObjectException("QRVArchiveThread.Util_GetMddata: no value");
    result = value->FirstChild()->Value();
  }
  return result;
}

}  // namespace qrv
