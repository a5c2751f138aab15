#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/QRVArchiveThread.h"
#include "backup/library/qrvDevice.h"
#include "common/ProtectedDB.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/DeviceDatabases.h"

// A device backup written with the device database builders, and the archive it is copied into.
namespace qrv::test {

struct DeviceContent {
  std::vector<PhoneMessage> messages;
  std::vector<PhoneCall> calls;
  std::vector<PhoneNote> notes;
  bool withSms = true;
  bool withCalls = true;
  bool withNotes = true;
  // The messages schema; the band's own when not set.
  bool customSmsSchema = false;
  SmsSchema smsSchema;
  // Bytes that stand in place of a database file (a damaged one), by file name ("sms.db" ...).
  std::vector<std::pair<std::string, std::string>> replaced;
};

// Contents made by the generator of that seed: the messages (of the band), then the calls, then
// the notes.
DeviceContent GeneratedContent(std::uint64_t seed, VersionBand band, std::size_t messages, std::size_t calls,
                               std::size_t notes);

// The backup form a device of the band writes: inline records before 3.0, info records in 3.x,
// Manifest.mbdb from 4.0 on.
BackupForm FormOf(VersionBand band);

// Writes the backup folder of a device of the band and returns it.
std::filesystem::path WriteDeviceBackup(const std::filesystem::path& folder, VersionBand band,
                                        const std::string& identifier, const DeviceContent& content,
                                        BackupForm form = BackupForm::Mbdb,
                                        std::int64_t lastBackupSince2001 = 300000000);

// A new archive at the current schema: in memory, or in the file when one is given.
ProtectedDBPtr NewArchive(const std::filesystem::path& file = {});

// Runs the device's archive thread on the archive and waits for its end.
QRVArchiveThreadPtr RunToEnd(const std::shared_ptr<qrvDevice>& device, const DatabasePtr& archive);
// Yields to the other threads until the thread has ended.
void WaitEnded(const Thread& thread);

// The device loaded from its folder against the archive, as the harvest loads it.
std::shared_ptr<qrvDevice> LoadDevice(const std::filesystem::path& folder, const ProtectedDBPtr& archive);

// The record of one of the device's databases in its database map, by file name ("sms.db").
QRVmdbackupPtr MapEntry(qrvDevice& device, const std::string& dataname);

// Rows of a query on a connection, each row's values joined by "|" (NULL as "NULL").
std::vector<std::string> Rows(Database& db, const std::string& sql);
std::int64_t Count(Database& db, const std::string& table, const std::string& identifier);

}  // namespace qrv::test
