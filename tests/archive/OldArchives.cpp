/*
 * Builds archive databases as each earlier schema version had them, filled with a few fixed rows,
 * and gives the column lists to compare a table with. The version list is the base: a version's
 * place in it decides which schema steps and which note columns it gets. The schema script has to
 * run before the rows, which WriteOldArchive ensures by joining the two into one script.
 */
#include "archive/OldArchives.h"

#include <algorithm>
#include <stdexcept>

#include "fixtures/SqliteFixture.h"

namespace qrv::test {

namespace {

// An unknown version throws here. WriteOldArchive builds its whole script first, so the throw
// comes before MakeDatabase is called.
int Rank(const std::string& version) {
  const auto& all = OldArchiveVersions();
  const auto at = std::find(all.begin(), all.end(), version);
  if (at == all.end()) throw std::invalid_argument("no archive version " + version);
  return static_cast<int>(at - all.begin());
}

// Compares places in the list, not text: "1.3" is at 3 and "1.2" at 2, so 1.3 has the `remote`
// column.
bool AtLeast(const std::string& version, const std::string& since) { return Rank(version) >= Rank(since); }

}  // namespace

// Must stay in ascending order, since the position is the rank.
const std::vector<std::string>& OldArchiveVersions() {
  static const std::vector<std::string> versions{"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6"};
  return versions;
}

// Starts from the 1.0 tables and adds each later step in turn. 1.3 has no step of its own: its
// tables equal those of 1.2 and only the version row differs.
std::string OldArchiveScript(const std::string& version) {
  std::string sql =
      "CREATE table devices(device_name text,identifier text,backup_loc text,ab_loc text,UNIQUE(identifier));"
      "CREATE table message(ROWID int64,date integer,address text,text text,flags integer,device_id text);"
      "CREATE table note_bodies(note_id INTEGER,data TEXT,device_id text);"
      "CREATE table call(ROWID INTEGER,address TEXT,date TEXT,duration INTEGER, flags INTEGER,id "
      "INTEGER,device_id "
      "text);"
      "CREATE table version_info(version);";
  if (AtLeast(version, "1.1")) sql += "ALTER TABLE devices ADD updated text;";
  if (AtLeast(version, "1.2")) sql += "ALTER TABLE devices ADD remote boolean;";
  if (AtLeast(version, "1.4")) {
    sql +=
        "ALTER TABLE note_bodies ADD creation_date text; ALTER TABLE note_bodies ADD modification_date text;"
        "ALTER TABLE note_bodies ADD title text; ALTER TABLE note_bodies ADD summary text;";
  }
  if (AtLeast(version, "1.5")) sql += "CREATE UNIQUE INDEX hash ON note_bodies(device_id,data);";
  if (AtLeast(version, "1.6")) sql += "ALTER TABLE devices ADD unique_identifier TEXT;";
  sql += "INSERT INTO version_info VALUES ('" + version + "');";
  return sql;
}

// ROWID is an ordinary column in these tables, not a primary key, so message number 1 can occur
// for both devices and a call's can stay NULL.
std::string OldArchiveRows(const std::string& version) {
  std::string sql =
      "INSERT INTO devices(device_name,identifier,backup_loc,ab_loc) VALUES ('Phone "
      "''A''','DEV1','/nowhere/a','ab1'),"
      "('Phone B','DEV2','/nowhere/b',NULL);"
      "INSERT INTO message(ROWID,date,address,text,flags,device_id) VALUES (1,300000000,'+1555','héllo "
      "👋',2,'DEV1'),"
      "(2,300000100,'+1555','second',3,'DEV1'),(1,300000050,'+44','other device',2,'DEV2');"
      "INSERT INTO call(ROWID,address,date,duration,flags,id,device_id) VALUES "
      "(NULL,'+1555','300000000',12,4,-1,'DEV1'),"
      "(NULL,'+1666','300000200',0,5,-1,'DEV1');";
  // The two notes differ in `data`, as the unique index on device and data from 1.5 on requires.
  if (AtLeast(version, "1.4")) {
    sql +=
        "INSERT INTO note_bodies(note_id,data,device_id,creation_date,modification_date,title,summary) "
        "VALUES "
        "(1,'<p>first</p>','DEV1','300000000C','310000000C','First','first'),"
        "(2,'<p>second</p>','DEV1','300000500C','310000000C','Second','second');";
  } else {
    sql +=
        "INSERT INTO note_bodies(note_id,data,device_id) VALUES "
        "(1,'<p>first</p>','DEV1'),(2,'<p>second</p>','DEV1');";
  }
  return sql;
}

void WriteOldArchive(const std::filesystem::path& file, const std::string& version) {
  MakeDatabase(file, OldArchiveScript(version) + OldArchiveRows(version));
}

// Gives one "name TYPE" string per column in table order; upper() evens out the scripts' mixed
// case. A table that doesn't exist gives an empty list.
std::vector<std::string> TableSchema(const std::filesystem::path& file, const std::string& table) {
  return QueryRows(file, "SELECT name || ' ' || upper(type) FROM pragma_table_info('" + table + "')");
}

// `message` and `call` end in a `modification_date` that even the 1.6 script lacks.
std::vector<std::string> CurrentSchema(const std::string& table) {
  if (table == "devices") {
    return {"device_name TEXT", "identifier TEXT", "backup_loc TEXT",       "ab_loc TEXT",
            "updated TEXT",     "remote BOOLEAN",  "unique_identifier TEXT"};
  }
  if (table == "message") {
    return {"ROWID INT64",   "date INTEGER",   "address TEXT",          "text TEXT",
            "flags INTEGER", "device_id TEXT", "modification_date TEXT"};
  }
  if (table == "note_bodies") {
    return {"note_id INTEGER",        "data TEXT",  "device_id TEXT", "creation_date TEXT",
            "modification_date TEXT", "title TEXT", "summary TEXT"};
  }
  if (table == "call") {
    return {"ROWID INTEGER", "address TEXT", "date TEXT",      "duration INTEGER",
            "flags INTEGER", "id INTEGER",   "device_id TEXT", "modification_date TEXT"};
  }
  // The column is declared without a type, so TableSchema's string ends in the separating space.
  if (table == "version_info") return {"version "};
  throw std::invalid_argument("no archive table " + table);
}

}  // namespace qrv::test
