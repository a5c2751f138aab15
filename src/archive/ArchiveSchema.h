#pragma once

#include <string>

#include "platform/db/Database.h"

namespace qrv {

// The archive database's tables and the upgrades that bring an archive written by an earlier
// release to the current schema.
//
// Tables: devices (one row per device), message, call and note_bodies (the copied rows, each
// with the device_id of the device they came from) and version_info (one row, the schema
// version as text). The unique index "hash" on note_bodies(device_id,data) keeps one row per
// note body and device.
//
// Every upgrade step is idempotent and checked: it adds only what is missing, runs inside a
// savepoint (so a step that fails part way leaves nothing half done), and the version moves on
// only when the schema is really as the step makes it. A step that cannot be completed stops the
// chain at its version, and the next opening tries it again.
class ArchiveSchema {
public:
  static constexpr const char* kCurrentVersion = "1.7";

  // What a whole upgrade came to.
  struct Upgrade {
    std::string version;  // the version the archive holds afterwards ("" when it holds none)
    std::string failure;  // why it is not at kCurrentVersion; empty when it is
  };

  // Creates the four data tables on the connection (creating its file first when it names one:
  // an existing file is replaced), then commits. version_info is left to UpdateDatabase, so a
  // new archive passes through every upgrade step once. Raises what the platform raises.
  static void MakeNewArchive(Database& database);

  // Brings the schema to kCurrentVersion, writes the version back, compacts the database and
  // logs the version it then reports. Never raises: a failure is shown in the window's alert.
  // An unconnectable database is left alone.
  static void UpdateDatabase(Database& database);

  // The same upgrade, for an archive file the user picked, which is used only when it is
  // current: all of it or none. When any step cannot be completed, or the chain does not lead
  // to kCurrentVersion, every step is undone and the file stays as it was (the copy the
  // identifier step makes beside it is removed again); the answer says why. Shows nothing in the
  // window, never raises.
  static Upgrade UpgradeWhole(Database& database);

  // The version version_info holds; empty when there is none.
  static std::string StoredVersion(Database& database);
};

}  // namespace qrv
