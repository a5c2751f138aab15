#include "archive/ArchiveSchema.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "archive/ArchiveSql.h"
#include "common/Database_Utils.h"
#include "common/MainServices.h"
#include "common/StringTools.h"
#include "log/Logging.h"
#include "platform/db/RecordSet.h"
#include "platform/files/FolderItem.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/text/Strings.h"
#include "plist/bplist.h"

namespace qrv {

namespace {

using ArchiveSql::ColumnExists;
using ArchiveSql::Columns;
using ArchiveSql::IndexExists;
using ArchiveSql::Savepoint;
using ArchiveSql::TableExists;

// Runs one statement; true when it succeeded.
bool Run(Database& db, const std::string& sql, const std::vector<Database::Value>& params = {}) {
  db.SQLExecute(sql, params);
  return !db.Error();
}

bool AddColumnIfMissing(Database& db, const std::string& table, const std::string& column,
                        const std::string& type) {
  if (ColumnExists(db, table, column)) return true;
  return Run(db, "ALTER TABLE " + QuoteIdentifier(table) + " ADD " + QuoteIdentifier(column) + " " + type) &&
         ColumnExists(db, table, column);
}

// The unique index on the note bodies. Rows archived twice alike in every column are one row,
// and the repeats are taken out first. Rows of one device that share a body but differ in any
// other column are kept; they keep the index from being made, so it is left out and the reason
// logged (the note copy then looks for a body before it adds it). True when the index is there or
// is left out for that reason, false on any other failure.
bool EnsureNoteIndex(Database& db) {
  if (IndexExists(db, "hash")) return true;
  const std::vector<std::string> columns = Columns(db, "note_bodies");
  if (columns.empty()) return false;
  std::string all;
  for (const std::string& column : columns) all += (all.empty() ? "" : ",") + QuoteIdentifier(column);
  const std::string keyed = "device_id IS NOT NULL AND data IS NOT NULL";
  if (!Run(db, "DELETE FROM note_bodies WHERE " + keyed +
                   " AND rowid NOT IN (SELECT MIN(rowid) FROM note_bodies " + "WHERE " + keyed +
                   " GROUP BY " + all + ")")) {
    return false;
  }
  RecordSetPtr differing = db.SQLSelect("SELECT device_id FROM note_bodies WHERE " + keyed +
                                        " GROUP BY device_id, data HAVING count(*) > 1 LIMIT 1");
  if (!differing) return false;
  if (!differing->IsEOF()) {
    Logging::WriteLog("QRVData.updateDatabase: the note index is left out: notes of device " +
                          differing->IdxField(1).StringValue() + " share a body but differ otherwise",
                      Logging::kLevelAlways);
    return true;
  }
  return Run(db, "CREATE UNIQUE INDEX hash ON note_bodies(device_id,data)") && IndexExists(db, "hash");
}

// --- The identifier step (1.5 to 1.6) ------------------------------------------------------------

struct BackupIdentity {
  std::string unique;  // the backup's "Unique Identifier"
  std::string target;  // its "Target Identifier"
};

// The identifiers of the backup folder at `path`, read from its "Info.plist"; false when the
// folder or its list is gone.
bool ReadBackupIdentity(const std::string& path, BackupIdentity& identity) {
  if (path.empty()) return false;
  FolderItemPtr folder = FolderItem::FromPath(path);
  if (!folder || !folder->Exists() || !folder->Directory()) return false;
  FolderItemPtr infoFile = folder->Child("Info.plist");
  if (!infoFile || !infoFile->Exists()) return false;
  bplist info(infoFile, true);
  if (!info.xmlplist) return false;
  identity.unique = info.KeyValue("/Unique Identifier").StringValue();
  identity.target = info.KeyValue("/Target Identifier").StringValue();
  return true;
}

bool Found(const std::string& value) { return !value.empty() && value != bplist::kNotFound; }

// Rebuilds a table without repeated rows, through "temptable". The table is dropped only after
// its rows were copied; a "temptable" left by an interrupted run of an earlier release is put
// back in the table's place when the table itself is gone (it then holds the only copy).
bool Deduplicate(Database& db, const std::string& table) {
  const std::string quoted = QuoteIdentifier(table);
  if (!TableExists(db, table)) {
    if (!TableExists(db, "temptable")) return true;
    if (!Run(db, "ALTER TABLE temptable RENAME TO " + quoted)) return false;
  }
  if (!Run(db, "DROP TABLE IF EXISTS temptable")) return false;

  RecordSetPtr definition =
      db.SQLSelect("SELECT sql FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE", {table});
  if (!definition || definition->IsEOF()) return false;
  // The copy takes the table's columns with their declared types: the definition from its
  // column list on (the name before it may be written in any case or quoted).
  const std::string sql = definition->Field("sql").StringValue();
  const std::size_t columnsAt = sql.find('(');
  if (columnsAt == std::string::npos) return false;
  if (!Run(db, "CREATE TABLE temptable" + sql.substr(columnsAt))) return false;

  // Notes that differ only in their modification date are one note: they are merged, keeping the
  // latest date, instead of having every note's date wiped to make them equal.
  const std::vector<std::string> columns = Columns(db, table);
  std::string copy = "INSERT INTO temptable SELECT DISTINCT * FROM " + quoted;
  const bool merge = AsciiCIEquals(table, "note_bodies") &&
                     std::any_of(columns.begin(), columns.end(),
                                 [](const std::string& c) { return AsciiCIEquals(c, "modification_date"); });
  if (merge) {
    std::string select;
    std::string group;
    for (const std::string& column : columns) {
      if (!select.empty()) select += ",";
      if (AsciiCIEquals(column, "modification_date")) {
        select += "MAX(" + QuoteIdentifier(column) + ")";
        continue;
      }
      select += QuoteIdentifier(column);
      group += (group.empty() ? "" : ",") + QuoteIdentifier(column);
    }
    copy = "INSERT INTO temptable SELECT " + select + " FROM " + quoted + " GROUP BY " + group;
  }
  if (!Run(db, copy)) return false;
  return Run(db, "DROP TABLE " + quoted) && Run(db, "ALTER TABLE temptable RENAME TO " + quoted);
}

// The copy "<archive file>_Backup" beside a file archive; nullptr for an archive in memory.
FolderItemPtr ArchiveBackupCopy(Database& db) {
  if (db.DatabaseFile().empty()) return nullptr;
  FolderItemPtr file = FolderItem::FromPath(db.DatabaseFile());
  FolderItemPtr folder = file ? file->Parent() : nullptr;
  return folder ? folder->Child(file->Name() + "_Backup") : nullptr;
}

// Writes "<archive file>_Backup" beside a file archive that holds devices rows. An existing copy
// is kept: it is the one made before an earlier, interrupted attempt at this step.
bool WriteArchiveBackup(Database& db) {
  if (db.DatabaseFile().empty()) return true;
  RecordSetPtr count = db.SQLSelect("SELECT count(*) FROM devices");
  if (!count || count->IdxField(1).Int64Value() == 0) return true;
  FolderItemPtr file = FolderItem::FromPath(db.DatabaseFile());
  FolderItemPtr copy = ArchiveBackupCopy(db);
  if (!file || !copy) return false;
  if (copy->Exists()) return true;
  return file->CopyFileTo(copy) && copy->Exists();
}

bool IdentifierStep(Database& db) {
  if (!TableExists(db, "devices")) return false;
  // The copy of the file is made before anything of the step changes it.
  if (!WriteArchiveBackup(db)) {
    Logging::WriteLog("QRVData.updateDatabase: the archive could not be copied before the identifier step",
                      Logging::kLevelAlways);
    return false;
  }
  Savepoint step(db, "identifier_step");
  if (!step.IsSet() || !AddColumnIfMissing(db, "devices", "unique_identifier", "TEXT")) return false;

  RecordSetPtr devices = Database_Utils::DoQuery(db, "SELECT rowid AS row_key, * from devices");
  if (!devices) return false;
  std::vector<BackupIdentity> rekey;
  for (; !devices->IsEOF(); devices->MoveNext()) {
    BackupIdentity identity;
    if (ReadBackupIdentity(devices->Field("backup_loc").StringValue(), identity)) {
      const std::int64_t row = devices->Field("row_key").Int64Value();
      if (Found(identity.unique) &&
          !CIEquals(devices->Field("unique_identifier").StringValue(), identity.unique) &&
          !Run(db, "UPDATE devices SET unique_identifier=? WHERE rowid=?", {identity.unique, row})) {
        return false;
      }
      // A row keyed by anything but the backup's own identifier is stale. A list without the key
      // tells nothing, and deletes nothing.
      if (Found(identity.target) && devices->Field("identifier").StringValue() != identity.target &&
          !Run(db, "DELETE FROM devices WHERE rowid=?", {row})) {
        return false;
      }
      if (Found(identity.unique) && Found(identity.target) && identity.unique != identity.target) {
        rekey.push_back(identity);
      }
    }
    Application::YieldToNextThread();
  }

  if (!Run(db, "DROP INDEX IF EXISTS hash")) return false;
  for (const std::string table : {"message", "note_bodies", "call"}) {
    if (!TableExists(db, table) && !TableExists(db, "temptable")) continue;
    // Each backup's rows are keyed by its own pair of identifiers.
    for (const BackupIdentity& identity : rekey) {
      if (TableExists(db, table) &&
          !Run(db, "UPDATE " + QuoteIdentifier(table) + " SET device_id=? WHERE device_id=?",
               {identity.target, identity.unique})) {
        return false;
      }
    }
    if (!Deduplicate(db, table)) return false;
    Application::YieldToNextThread();
  }
  if (!EnsureNoteIndex(db)) return false;
  const bool done = ColumnExists(db, "devices", "unique_identifier") && !TableExists(db, "temptable");
  return done && step.Release();
}

// --- The chain -----------------------------------------------------------------------------------

struct UpgradeStep {
  std::vector<std::string> from;  // the versions it upgrades (compared without regard to case)
  std::string to;
  std::function<bool(Database&)> apply;  // true when the schema is as the step makes it
};

// Runs a step inside a savepoint of its own; false leaves the archive as it was.
bool Guarded(Database& db, const std::string& name, const std::function<bool(Database&)>& work) {
  Savepoint step(db, name);
  return step.IsSet() && work(db) && step.Release();
}

const std::vector<UpgradeStep>& Steps() {
  static const std::vector<UpgradeStep> steps = {
      {{"1.0"},
       "1.1",
       [](Database& db) {
         return Guarded(db, "upgrade",
                        [](Database& d) { return AddColumnIfMissing(d, "devices", "updated", "text"); });
       }},
      {{"1.1"},
       "1.2",
       [](Database& db) {
         return Guarded(db, "upgrade",
                        [](Database& d) { return AddColumnIfMissing(d, "devices", "remote", "boolean"); });
       }},
      {{"1.2", "1.3"},
       "1.4",
       [](Database& db) {
         return Guarded(db, "upgrade", [](Database& d) {
           return AddColumnIfMissing(d, "note_bodies", "creation_date", "text") &&
                  AddColumnIfMissing(d, "note_bodies", "modification_date", "text") &&
                  AddColumnIfMissing(d, "note_bodies", "title", "text") &&
                  AddColumnIfMissing(d, "note_bodies", "summary", "text");
         });
       }},
      {{"1.4"}, "1.5", [](Database& db) { return Guarded(db, "upgrade", EnsureNoteIndex); }},
      {{"1.5"}, "1.6", IdentifierStep},
      {{"1.6"},
       "1.7",
       [](Database& db) {
         return Guarded(db, "upgrade", [](Database& d) {
           return AddColumnIfMissing(d, "message", "modification_date", "text") &&
                  AddColumnIfMissing(d, "call", "modification_date", "text");
         });
       }},
  };
  return steps;
}

}  // namespace

void ArchiveSchema::MakeNewArchive(Database& database) {
  Logging::WriteLog("App.MakeNewMasterDB", Logging::kLevelAlways);
  if (!database.DatabaseFile().empty()) {
    FolderItemPtr file = FolderItem::FromPath(database.DatabaseFile());
    // A file that cannot be removed would be connected to as it is, not made new.
    const bool removed = !(file && file->Exists()) || file->Delete();
    if (!removed || !database.CreateDatabaseFile()) {
      MainServices::Current().UI_Alert(
          {"QRVData.MakeNewArchive\\nAn error occured when creating the master database file."});
      return;
    }
    Logging::WriteLog("App.MakeNewMasterDB @" + database.DatabaseFile(), Logging::kLevelAlways);
  }
  if (!database.Connect()) return;
  database.SQLExecute("BEGIN");
  database.SQLExecute(
      "CREATE table devices(device_name text,identifier text,backup_loc text,ab_loc "
      "text,UNIQUE(identifier))");
  database.SQLExecute(
      "CREATE table message(ROWID int64,date integer,address text,text text,flags integer,device_id text)");
  database.SQLExecute("CREATE table note_bodies(note_id INTEGER,data TEXT,device_id text)");
  database.SQLExecute(
      "CREATE table call(ROWID INTEGER,address TEXT,date TEXT,duration INTEGER, flags INTEGER,id "
      "INTEGER,device_id "
      "text)");
  database.Commit();
}

std::string ArchiveSchema::StoredVersion(Database& database) {
  if (!TableExists(database, "version_info")) return {};
  RecordSetPtr rows = database.SQLSelect("SELECT version from version_info");
  return rows && !rows->IsEOF() ? rows->Field("version").StringValue() : std::string();
}

namespace {

// Whether the step upgrades an archive of `version`.
bool IsDue(const UpgradeStep& step, const std::string& version) {
  return std::any_of(step.from.begin(), step.from.end(),
                     [&](const std::string& v) { return CIEquals(v, version); });
}

// Whether the chain of steps, begun at `version`, runs the step to `to`.
bool ChainReaches(std::string version, const std::string& to) {
  for (const UpgradeStep& step : Steps()) {
    if (!IsDue(step, version)) continue;
    if (step.to == to) return true;
    version = step.to;
  }
  return false;
}

// The upgrade of both openings. Raises what the database raises. With `whole`, every step runs
// in one transaction, and all of them are undone unless the archive reaches the current version.
ArchiveSchema::Upgrade RunUpgrade(Database& database, bool whole) {
  ArchiveSchema::Upgrade outcome;
  Logging::WriteLog("QRVData.updateDatabase", Logging::kLevelAlways);
  if (!database.Connect()) {
    outcome.failure = "it cannot be opened: " + database.ErrorMessage();
    return outcome;
  }
  const std::string found = ArchiveSchema::StoredVersion(database);
  outcome.version = found;

  // A whole upgrade makes the identifier step's copy of the file first, while the file is as it
  // was: within the one transaction, the earlier steps' changes may already lie in the file,
  // uncommitted, and a copy made then would hold them half done. The copy goes again when the
  // upgrade is undone.
  FolderItemPtr madeCopy;
  const auto dropCopy = [&madeCopy] {
    if (madeCopy && madeCopy->Exists() && !madeCopy->Delete()) {
      Logging::WriteLog(
          "QRVData.updateDatabase: the copy " + madeCopy->NativePath() + " could not be removed",
          Logging::kLevelAlways);
    }
  };
  ScopeExit undoCopy(dropCopy);
  // A whole upgrade is one transaction: undone by a rollback, which leaves the file's every byte
  // as it was (a savepoint released after being rolled back would commit, and count a change).
  const auto rollBack = [&database, whole] {
    if (whole) database.Rollback();
  };
  ScopeExit undoSteps(rollBack);
  if (whole) {
    if (ChainReaches(found.empty() ? "1.0" : found, "1.6")) {
      const FolderItemPtr copy = ArchiveBackupCopy(database);
      const bool existed = copy && copy->Exists();
      if (!WriteArchiveBackup(database)) {
        outcome.failure = "it could not be copied before its identifiers were upgraded";
        return outcome;
      }
      if (!existed) madeCopy = copy;
    }
    database.SQLExecute("BEGIN IMMEDIATE");
    if (database.Error()) {
      outcome.failure = "the upgrade could not begin: " + database.ErrorMessage();
      return outcome;
    }
  }

  if (!TableExists(database, "version_info")) {
    database.SQLExecute("CREATE table version_info(version)");
    if (database.ErrorCode() == 0)
      database.SQLExecute("INSERT INTO version_info(version) VALUES (?)", {"1.0"});
  }
  RecordSetPtr rows = Database_Utils::DoQuery(database, "SELECT version from version_info");
  if (!rows || rows->IsEOF())
    throw DatabaseException("the archive holds no schema version", database.ErrorCode());
  std::string version = rows->Field("version").StringValue();

  for (const UpgradeStep& step : Steps()) {
    if (!IsDue(step, version)) continue;
    if (!step.apply(database)) {
      const std::string why = database.Error() ? ": " + database.ErrorMessage() : std::string();
      Logging::WriteLog(
          "QRVData.updateDatabase: the step to " + step.to + " could not be completed; " +
              (whole ? std::string("the archive is left as it was") : "the archive stays at " + version) +
              why,
          Logging::kLevelAlways);
      outcome.failure = "the step from " + version + " to " + step.to + " could not be completed" + why;
      break;
    }
    version = step.to;
    database.DatabaseName("app.updateDatabase " + version);
  }
  if (whole) {
    if (outcome.failure.empty() && !CIEquals(version, ArchiveSchema::kCurrentVersion)) {
      outcome.failure = "no upgrade leads from version " + version;
    }
    if (!outcome.failure.empty()) return outcome;
    database.Commit();
    if (database.Error()) {
      outcome.failure = "the upgrade could not be kept: " + database.ErrorMessage();
      return outcome;
    }
    undoSteps.Release();
    undoCopy.Release();
  }
  // An archive of the current version may lack the note index all the same (a copy made
  // without it, or rows that kept it from being made then): it is looked for at every opening.
  if (CIEquals(version, ArchiveSchema::kCurrentVersion) &&
      !Guarded(database, "note_index", EnsureNoteIndex)) {
    Logging::WriteLog("QRVData.updateDatabase: the note index could not be made: " + database.ErrorMessage(),
                      Logging::kLevelAlways);
  }

  if (!StringTools::versionIsLowerThan(Database::LibraryVersion(), "3.6", 3)) {
    Database_Utils::DoSQLCmd(database, "select name,sql from sqlite_master where type='table'");
    // Ends a transaction that an earlier statement may have left open, so that VACUUM can run;
    // without one it only fails harmlessly.
    Database_Utils::DoSQLCmd(database, "END TRANSACTION;");
  }
  Database_Utils::DoSQLCmd(database, "VACUUM;");

  database.SQLExecute("UPDATE version_info SET version=?", {version});
  database.Commit();

  const std::string reported = ArchiveSchema::StoredVersion(database);
  if (database.DatabaseFile().empty()) {
    Logging::WriteLog("targetdb DB reports version as " + reported + " In Memory", Logging::kLevelAlways);
  } else {
    Logging::WriteLog("targetdb DB reports version as " + reported + " " +
                          FolderItem::FromPath(database.DatabaseFile())->Name(),
                      Logging::kLevelAlways);
  }
  outcome.version = reported;
  return outcome;
}

}  // namespace

void ArchiveSchema::UpdateDatabase(Database& database) {
  try {
    RunUpgrade(database, false);
  } catch (const std::exception& e) {
    MainServices::Current().UI_Alert({"QRVData.UpdateDatabase " + database.ErrorMessage()});
    Logging::WriteFailure("QRVData.UpdateDatabase failed", e);
  }
}

ArchiveSchema::Upgrade ArchiveSchema::UpgradeWhole(Database& database) {
  try {
    return RunUpgrade(database, true);
  } catch (const std::exception& e) {
    Logging::WriteFailure("QRVData.UpdateDatabase failed", e);
    return {StoredVersion(database), e.what()};
  }
}

}  // namespace qrv
