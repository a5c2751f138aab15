#pragma once

#include <filesystem>
#include <string>

#include "backup/library/LibraryTestSupport.h"
#include "fixtures/CallsNotesCalendarsFixtures.h"
#include "platform/db/Database.h"

namespace qrv::test {

// The second device of the archive, whose identifier holds a quote.
inline constexpr char kOtherDevice[] = "other'device";

// Puts calls and notes of the device and of kOtherDevice into the archive, in the archive's own
// schema: per device two calls (its identifier in the address) and two notes.
inline void FillArchive(Database& archive, const std::string& identifier) {
  ASSERT_TRUE(archive.Connect());
  archive.SQLExecute(
      "CREATE TABLE IF NOT EXISTS call(ROWID INTEGER,address TEXT,date TEXT,duration INTEGER, flags "
      "INTEGER,"
      "id INTEGER,device_id text, modification_date text)");
  archive.SQLExecute("CREATE TABLE IF NOT EXISTS note_bodies(note_id INTEGER,data TEXT,device_id text)");
  for (const char* column : {"creation_date", "modification_date", "title", "summary"}) {
    archive.SQLExecute("ALTER TABLE note_bodies ADD COLUMN " + std::string(column) + " text");
  }
  for (const std::string& id : {identifier, std::string(kOtherDevice)}) {
    for (int i = 1; i <= 2; ++i) {
      archive.SQLExecute(
          "INSERT INTO call(ROWID,address,date,duration,flags,id,device_id) VALUES(?,?,?,?,?,?,?)",
          {i, id + " " + std::to_string(i), "1268600000", 60 * i, 4, -1, id});
      archive.SQLExecute(
          "INSERT INTO note_bodies(note_id,data,device_id,creation_date,modification_date,summary) "
          "VALUES(?,?,?,?,?,?)",
          {i, " " + id + " note " + std::to_string(i) + "<div>body</div>", id,
           std::to_string(290000000 + i) + "C", "300000000C", i == 1 ? "" : "kept\nsummary"});
    }
  }
  ASSERT_FALSE(archive.Error()) << archive.ErrorMessage();
}

// Tests of the screens' data and views without a window: devices loaded from backups written by
// the fixtures, each with a fresh archive.
class CncDataTest : public LibraryTest {
protected:
  qrvDevicePtr Write(const CncDevice& device) {
    const std::filesystem::path root = Sandbox::NewFolder("cnc-root");
    return Load(WriteCncDevice(root, device));
  }
};

}  // namespace qrv::test
