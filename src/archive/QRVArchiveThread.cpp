// The archive thread: construction, the run, the dispatch of each database to its copy.
#include "archive/QRVArchiveThread.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "archive/ArchiveSql.h"
#include "archive/ArchiveTransaction.h"
#include "backup/library/QRVData.h"
#include "backup/library/Source.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "common/iPhoneDate.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Scheduler.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

bool FolderExists(const qrvDevicePtr& device) {
  FolderItemPtr folder = device ? device->BackupFolder() : nullptr;
  return folder && folder->Exists();
}

DatabasePtr CollectionArchive() {
  std::shared_ptr<QRVData> data = AppServices::Current().myQrvData();
  return data ? data->Archive() : nullptr;
}

// Whatever way a run ends (normally, by a failure, or killed), its end is reported: status 100,
// the failure flag, and the entry in the registry of background work removed.
class RunEnd {
public:
  RunEnd(QRVArchiveThread& thread, Variant key) : thread_(thread), key_(std::move(key)) {}
  ~RunEnd() {
    if (!succeeded) thread_.failed = true;
    thread_.status = 100;
    AppServices::Current().backgrounders().Remove(key_);
  }
  RunEnd(const RunEnd&) = delete;
  RunEnd& operator=(const RunEnd&) = delete;
  bool succeeded = false;

private:
  QRVArchiveThread& thread_;
  Variant key_;
};

}  // namespace

QRVArchiveThread::QRVArchiveThread(const qrvDevicePtr& device)
    : QRVArchiveThread(device, CollectionArchive()) {}

QRVArchiveThread::QRVArchiveThread(const qrvDevicePtr& device, DatabasePtr archive)
    : Device(device), archive_(std::move(archive)) {
  Logging::WriteLog("QRVArchiveThread.Constructor", Logging::kLevelAlways);
  if (FolderExists(Device)) {
    if (!Device->filetree()) Device->makeFileTree(true);
    status = 0;
    return;
  }
  std::string deviceName;
  if (Device && archive_ && archive_->Connect()) {
    RecordSetPtr row =
        archive_->SQLSelect("Select * from devices where identifier=?", {Device->identifier()});
    if (row && !row->IsEOF()) deviceName = row->Field("device_name").StringValue();
  }
  MainServices::Current().UI_Alert(
      {"QRVArchiveThread.Constructor\\nA problem occured searching device: '" + deviceName + ".'",
       MyLocalizableStrings::kOKButton()});
  status = -1;
}

Database_Utils::QueryBudget& QRVArchiveThread::Budget() {
  if (!budget_) budget_ = std::make_unique<Database_Utils::QueryBudget>();
  return *budget_;
}

void QRVArchiveThread::RequireArchive() const {
  if (!archive_ || !archive_->Connect())
    throw DatabaseException("QRVArchiveThread: the archive is not connected");
}

std::string QRVArchiveThread::ModificationDate() {
  DatePtr date = Device->LastBackupDate();
  if (!date) throw NilObjectException("QRVArchiveThread: the device has no last backup date");
  return iPhoneDate(*date).vCalSeconds();
}

void QRVArchiveThread::Event_Run() {
  const double start = Scheduler::Microseconds();
  taskname = MyLocalizableStrings::kLexProcessing();
  const std::string deviceName = Device ? Device->name() : std::string();
  Logging::WriteLog("QRVArchiveThread.run @" + deviceName, Logging::kLevelAlways);
  const Variant key(ThreadID());
  AppServices::Current().backgrounders().Value(key, Variant("QRVArchiveThread.run @" + deviceName));
  RunEnd end(*this, key);
  failed = false;
  categoryFailed_ = false;
  // The run's queries on the backup share one budget, counted from now.
  budget_ = std::make_unique<Database_Utils::QueryBudget>();
  try {
    if (!FolderExists(Device)) throw IOException("QRVArchiveThread: the device's backup folder is missing");
    RequireArchive();
    // Waits for any other run on the archive to end first (ArchiveTurn).
    ArchiveTransaction transaction(*archive_, Device);
    if (!transaction.IsOpen())
      throw DatabaseException("QRVArchiveThread: no transaction: " + archive_->ErrorMessage());

    // The tree is built on this thread when it is missing; only a missing folder leaves none,
    // so there is nothing to wait for that could not end.
    if (!Device->filetree()) throw IOException("QRVArchiveThread: the device has no file tree");

    databases.clear();
    Dictionary& map = Device->Databases();
    for (std::int64_t i = 0; i < map.Count(); ++i) {
      auto entry = map.ValueAt(i).As<DatabaseMapEntry>();
      databases.emplace_back(map.Key(i).StringValue(), entry ? entry->record : nullptr);
    }
    Logging::WriteLog("QRVArchiveThread.run: Databases.Count " + std::to_string(databases.size()),
                      Logging::kLevelAlways);

    const bool archiveMode = CurrentSource() == Source::Archive;
    if (archiveMode) {
      for (std::size_t i = 0; i < databases.size(); ++i) {
        ProcessDatabase(databases[i].first);
        Application::YieldToNextThread();
      }
    }

    Logging::WriteLog("QRVArchiveThread.run: Finishing, caching infoPlistDate.", Logging::kLevelTrace);
    RequireRunTransaction();
    DatePtr last = Device->LastBackupDate();
    archive_->SQLExecute("UPDATE devices SET updated=? WHERE identifier=?",
                         {last ? last->SQLDateTime() : std::string(), Device->identifier()});
    if (archive_->Error()) throw DatabaseException("QRVArchiveThread: " + archive_->ErrorMessage());
    if (!transaction.Succeed()) throw DatabaseException("QRVArchiveThread: the run could not be committed");

    // A category that failed is tried again by a later run this session.
    if (archiveMode && !categoryFailed_) Device->wasArchived = true;
    if (categoryFailed_)
      Logging::WriteLog("QRVArchiveThread.run: a category was not copied @" + deviceName,
                        Logging::kLevelAlways);
    end.succeeded = true;
    status = 100;
    Device->Displayable(true);
    Logging::WriteLog("QRVArchiveThread.run finished @" + deviceName, Logging::kLevelAlways);
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.2f", (Scheduler::Microseconds() - start) / 1e6);
    Logging::WriteLog("QRVArchiveThread.Run for " + deviceName + " finished " + elapsed + "s elapsed",
                      Logging::kLevelAlways);
  } catch (const std::exception& e) {
    Logging::WriteFailure("QRVArchiveThread.run exception @" + deviceName, e);
  }
}

void QRVArchiveThread::RequireRunTransaction() const {
  // SQLite rolls the whole transaction back by itself on a full disk; a savepoint or statement
  // after that would begin a new one, or commit on its own, and leave half a device archived.
  if (!archive_->TransactionOpen())
    throw DatabaseException("QRVArchiveThread: the run's transaction was rolled back: " +
                            archive_->ErrorMessage());
}

void QRVArchiveThread::InCategory(const std::function<bool()>& copy) {
  RequireRunTransaction();
  ArchiveSql::Savepoint category(*archive_, "archive_category");
  if (!category.IsSet())
    throw DatabaseException("QRVArchiveThread: no savepoint: " + archive_->ErrorMessage());
  const bool copied = copy();
  RequireRunTransaction();
  if (copied && category.Release()) return;
  category.RollBack();
  categoryFailed_ = true;
}

void QRVArchiveThread::ProcessDatabase(const std::string& key) {
  status = std::min(status + 1, 99);
  auto found =
      std::find_if(databases.begin(), databases.end(), [&](const auto& entry) { return entry.first == key; });
  if (found == databases.end() || !found->second)
    throw KeyNotFoundException("QRVArchiveThread: no database " + key);
  QRVmdbackupPtr entry = found->second;
  Logging::WriteLog("QRVArchiveThread.ProcessDatabase" + entry->KeyValue("/Path").StringValue(),
                    Logging::kLevelAlways);
  RequireArchive();

  const std::string dataname = entry->Dataname();
  if (CIEquals(dataname, "sms.db")) {
    taskname = MyLocalizableStrings::kSMSCategory();
    InCategory([&] { return ProcessSMS(entry); });
    return;
  }
  if (CIEquals(dataname, "notes.db") || CIEquals(dataname, "notes.sqlite")) {
    taskname = MyLocalizableStrings::kNotesCategory();
    InCategory([&] { return ProcessNotes(entry); });
    return;
  }
  if (CIEquals(dataname, "call_history.db")) {
    taskname = MyLocalizableStrings::kCallCategory();
    // The call copy raises its failure (it has logged it); here it ends the category only, as a
    // damaged messages or notes database does.
    InCategory([&] {
      try {
        ProcessCalls(entry);
        return true;
      } catch (const RuntimeException&) {
        return false;
      }
    });
  } else if (CIEquals(dataname, "addressbook.sqlitedb")) {
    taskname = MyLocalizableStrings::kContactsCategory();
    RequireRunTransaction();
    ProcessAddressBook(entry);
  }
  // The device counts as archived, and the archive is committed, only at the end of a run that
  // succeeded (Event_Run): a mark or a commit here would outlive a later failure of the run.
}

void QRVArchiveThread::ProcessAddressBook(const QRVmdbackupPtr& entry) {
  RequireArchive();
  archive_->SQLExecute("UPDATE devices SET ab_loc=? WHERE identifier=?",
                       {entry->name(), Device->identifier()});
}

}  // namespace qrv
