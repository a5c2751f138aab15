#include "views/home/HomeData.h"

#include <string>

#include "backup/index/ListFileTree.h"
#include "backup/index/QRVAddressBook.h"
#include "backup/library/qrvDevice.h"
#include "common/Database_Utils.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/files/FolderItem.h"
#include "platform/runtime/Application.h"
#include "platform/text/Strings.h"
#include "plist/bplist.h"
#include "ui/navigation/Screens.h"
#include "views/messages/MessagesData.h"

namespace qrv::HomeData {

namespace {

// The device's records in one archive table, counted there as its screen lists them; 0 when the
// query fails.
std::int64_t ArchiveCount(qrvDevice& device, std::string_view table) {
  if (!device.Archive) return 0;
  // A message fills a row for each of its parts.
  if (table == screens::kMessagesKey)
    return MessagesData::ArchivedMessageCount(device, *device.Archive).value_or(0);
  RecordSetPtr rows = device.Archive->SQLSelect(
      "SELECT count(*) FROM " + std::string(table) + " WHERE device_id = ? COLLATE NOCASE",
      {Database::Value(device.identifier())});
  if (!rows || rows->IsEOF()) {
    Logging::WriteLog("Main.ListCategories archive count of " + std::string(table) +
                          " failed: " + device.Archive->ErrorMessage(),
                      Logging::kLevelAlways);
    return 0;
  }
  return rows->IdxField(1).Int64Value();
}

std::int64_t BackupCount(qrvDevice& device, std::string_view table) {
  if (table == screens::kMessagesKey) return device.direct_smsCount();
  if (table == screens::kCallsKey) return device.direct_callCount();
  return device.direct_noteCount();
}

bool IsPhone(qrvDevice& device) {
  const std::string productType = device.info ? device.info->KeyValue("Product Type").StringValue() : "";
  return Lowercase(productType).find("iphone") != std::string::npos;
}

void ReadContacts(qrvDevice& device, HomeCounts& counts) {
  std::shared_ptr<QRVAddressBook> book = device.lab();
  if (!book || CIEquals(book->DatabaseName(), "Dummy")) return;
  if (!book->Connect()) {
    Logging::WriteLog(
        "QRVDevice.LAB failed to connect. " + book->DatabaseName() + ": " + book->ErrorMessage(),
        Logging::kLevelAlways);
    counts.contactsRow = false;
    return;
  }
  // An address book that answers no query has nothing to open; the other rows still show.
  if (RecordSetPtr persons = Database_Utils::DoQuery(*book, "Select first from ABPerson", false)) {
    counts.contacts = persons->RecordCount();
  }
}

std::int64_t ReadEvents(qrvDevice& device) {
  DatabasePtr calendar = device.Database(MyLocalizableStrings::kCalendarCategory());
  if (!calendar || !calendar->Connect()) return 0;
  // Every event a calendar's list shows, those without a summary too.
  RecordSetPtr events =
      calendar->SQLSelect("SELECT count(*) FROM Event WHERE calendar_id IN (SELECT ROWID FROM Calendar)");
  if (events && !events->IsEOF() && events->FieldCount() >= 1) return events->IdxField(1).Int64Value();
  Logging::WriteLog("Main.ListCategories calendar count failed: " + calendar->ErrorMessage(),
                    Logging::kLevelAlways);
  return 0;
}

HomeFiles ReadFiles(qrvDevice& device, bool safeMode) {
  HomeFiles files;
  FolderItemPtr folder = device.BackupFolder();
  std::shared_ptr<bplist> tree = folder && folder->Exists() ? device.filetree() : nullptr;
  // A tree the listing finished names its device; the name itself (a backup's, of any length) is
  // not read for that.
  if (!tree || !tree->xmlplist || !tree->KeyHandle("/Device Name")) {
    return files;
  }
  if (safeMode) {
    files.state = HomeFiles::State::SafeMode;
    return files;
  }
  files.state = HomeFiles::State::Listed;
  files.quick = IsQuickTree(tree);
  files.folders = device.TreeFolderCount;
  files.files = device.TreeFileCount;
  files.bad = device.TreeBadCount;
  return files;
}

}  // namespace

HomeCounts Read(qrvDevice& device, Source source, bool others, bool safeMode) {
  HomeCounts counts;
  const bool phone = IsPhone(device);
  for (const std::string_view table : {screens::kMessagesKey, screens::kCallsKey, screens::kNotesKey}) {
    // Only a phone lists messages and calls; a row that is not listed is not counted either.
    if (table != screens::kNotesKey && !phone) continue;
    counts.counts.push_back(
        {table, source == Source::Backup ? BackupCount(device, table) : ArchiveCount(device, table)});
    Application::YieldToNextThread();
  }
  counts.others = others;
  if (!others) return counts;
  ReadContacts(device, counts);
  counts.events = ReadEvents(device);
  counts.files = ReadFiles(device, safeMode);
  return counts;
}

}  // namespace qrv::HomeData
