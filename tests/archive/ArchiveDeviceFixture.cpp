/*
 * Makes the data for archive tests: phone content is written into scratch databases, their bytes
 * go into a backup folder, and that folder is loaded as a device whose archive thread copies it
 * into an archive. The version band decides the format and place of the databases, while the
 * caller chooses the form of the backup. Tests hand the same archive to the loading of the device
 * and to the run. Failures to make, load or query something are thrown, so a test stops at the
 * cause.
 */
#include "archive/ArchiveDeviceFixture.h"

#include <stdexcept>
#include <vector>

#include "archive/ArchiveSchema.h"
#include "fixtures/DeviceDataGenerator.h"
#include "fixtures/Sandbox.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Application.h"

namespace qrv::test {

namespace fs = std::filesystem;

DeviceContent GeneratedContent(std::uint64_t seed, VersionBand band, std::size_t messages, std::size_t calls,
                               std::size_t notes) {
  // Only the messages depend on the band here; calls and notes take their band's format when
  // WriteDeviceBackup writes them. The switches of the content keep their defaults, so all three
  // databases are written.
  DeviceDataGenerator generator(seed);
  DeviceContent content;
  content.messages = generator.Messages(messages, band);
  content.calls = generator.Calls(calls);
  content.notes = generator.Notes(notes);
  return content;
}

BackupForm FormOf(VersionBand band) {
  switch (band) {
    case VersionBand::Before20000:
    case VersionBand::From20000:
      return BackupForm::InlineRecord;
    case VersionBand::Exactly30000:
    case VersionBand::From30001:
    case VersionBand::From32001:
      return BackupForm::InfoRecord;
    case VersionBand::From40000:
      return BackupForm::Mbdb;
  }
  // The switch has no default, so a compiler that checks enum switches can point out a band added
  // later; a value that matches no case ends here.
  return BackupForm::Mbdb;
}

// The form is not derived from the band: it defaults to Mbdb, so a caller who wants the layout of
// an older device passes FormOf(band).
fs::path WriteDeviceBackup(const fs::path& folder, VersionBand band, const std::string& identifier,
                           const DeviceContent& content, BackupForm form, std::int64_t lastBackupSince2001) {
  // The databases are built outside the backup folder, which takes only their bytes.
  const fs::path work = Sandbox::NewFolder("dbwork");
  BackupBuilder backup(folder, form);
  // Where the databases went, for the renaming of the oldest form below.
  std::vector<DeviceFileLocation> written;
  backup.Info("Phone " + identifier.substr(0, 4), identifier, ProductVersionOf(band), lastBackupSince2001);
  // The first entry of that name wins. The real database is written even when its bytes are then
  // replaced.
  auto replacedBytes = [&](const std::string& name, const fs::path& file) {
    for (const auto& [which, bytes] : content.replaced) {
      if (which == name) return bytes;
    }
    return ReadFile(file);
  };
  if (content.withSms) {
    const fs::path file = work / "sms.db";
    const auto media = content.customSmsSchema ? WriteSmsDb(file, band, content.messages, content.smsSchema)
                                               : WriteSmsDb(file, band, content.messages);
    const auto where = SmsDbLocation(band);
    backup.Add(where.domain, where.path, replacedBytes("sms.db", file));
    written.push_back(where);
    // These files are not noted in "written", so the renaming below leaves them alone.
    for (const BackupFile& part : media) backup.Add(part.domain, part.path, part.bytes);
  }
  if (content.withCalls) {
    const fs::path file = work / "call_history.db";
    WriteCallHistoryDb(file, band, content.calls);
    const auto where = CallHistoryDbLocation(band);
    backup.Add(where.domain, where.path, replacedBytes("call_history.db", file));
    written.push_back(where);
  }
  if (content.withNotes) {
    const auto where = NotesDbLocation(band);
    // The name follows the band's path, so an entry in "replaced" must use the same one: for a
    // path ending in "notes.sqlite" that is "notes.sqlite".
    const fs::path file = work / fs::path(where.path).filename();
    WriteNotesDb(file, band, content.notes);
    backup.Add(where.domain, where.path, replacedBytes(fs::path(where.path).filename().string(), file));
    written.push_back(where);
  }
  const fs::path written_folder = backup.Write();
  // Devices before 2.0 name their records by the hash of the path alone.
  if (band == VersionBand::Before20000 && form == BackupForm::InlineRecord) {
    // Only databases that were added are listed, because fs::rename throws for a file that does
    // not exist. The new name is the 40 hex digits of the SHA-1 plus the extension.
    for (const DeviceFileLocation& where : written) {
      fs::rename(written_folder / backup.ItemName(where.domain, where.path),
                 written_folder / (HexText(Sha1(where.path)) + ".mdbackup"));
    }
  }
  return written_folder;
}

ProtectedDBPtr NewArchive(const fs::path& file) {
  auto archive = std::make_shared<ProtectedDB>();
  if (!file.empty()) archive->DatabaseFile(FolderItem::FromPath(file.string()));
  ArchiveSchema::MakeNewArchive(*archive);
  ArchiveSchema::UpdateDatabase(*archive);
  // The version is read back from the archive, so a failed creation shows here and not later as a
  // missing table.
  if (ArchiveSchema::StoredVersion(*archive) != ArchiveSchema::kCurrentVersion) {
    throw std::runtime_error("the archive could not be made");
  }
  return archive;
}

QRVArchiveThreadPtr RunToEnd(const std::shared_ptr<qrvDevice>& device, const DatabasePtr& archive) {
  auto thread = std::make_shared<QRVArchiveThread>(device, archive);
  thread->Run();
  WaitEnded(*thread);
  return thread;
}

// There is no time limit: a thread that never ends holds the test here.
void WaitEnded(const Thread& thread) {
  while (thread.State() != ThreadState::NotRunning) Application::YieldToNextThread();
}

std::shared_ptr<qrvDevice> LoadDevice(const fs::path& folder, const ProtectedDBPtr& archive) {
  auto device = std::make_shared<qrvDevice>(FolderItem::FromPath(folder.string()), archive);
  if (!device->info) throw std::runtime_error("the device could not be loaded from " + folder.string());
  return device;
}

QRVmdbackupPtr MapEntry(qrvDevice& device, const std::string& dataname) {
  Dictionary& map = device.Databases();
  for (std::int64_t i = 0; i < map.Count(); ++i) {
    // Entries of another type and entries without a record are passed over; the first matching
    // name wins.
    auto entry = map.ValueAt(i).As<DatabaseMapEntry>();
    if (entry && entry->record && entry->record->Dataname() == dataname) return entry->record;
  }
  throw std::runtime_error("the database map has no " + dataname);
}

// No rows give an empty list, not an exception. Fields count from 1, so the values DEVG and NULL
// become "DEVG|NULL", which looks the same as a text that reads NULL.
std::vector<std::string> Rows(Database& db, const std::string& sql) {
  RecordSetPtr rows = db.SQLSelect(sql);
  if (!rows) throw std::runtime_error("query failed: " + db.ErrorMessage() + ": " + sql);
  std::vector<std::string> out;
  for (; !rows->IsEOF(); rows->MoveNext()) {
    std::string line;
    for (int i = 1; i <= rows->FieldCount(); ++i) {
      DatabaseField field = rows->IdxField(i);
      line += (i > 1 ? "|" : "") + (field.IsNull() ? std::string("NULL") : field.StringValue());
    }
    out.push_back(line);
  }
  return out;
}

// A table name cannot be bound as a parameter, so it is joined into the SQL and must come from the
// test itself. The count yields one row even when nothing matches, so the field is read without an
// end check.
std::int64_t Count(Database& db, const std::string& table, const std::string& identifier) {
  RecordSetPtr rows = db.SQLSelect("SELECT count(*) FROM " + table + " WHERE device_id=?", {identifier});
  if (!rows) throw std::runtime_error("count failed: " + db.ErrorMessage());
  return rows->IdxField(1).Int64Value();
}

}  // namespace qrv::test
