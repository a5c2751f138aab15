// The device collection: harvest of the backup root, the device list text, the preparing run,
// protection of every device and the stop at quit.
#include "backup/library/QRVData.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backup/index/BackupDataAccess.h"
#include "backup/index/CacheFileTree.h"
#include "backup/library/LibraryLog.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

// A field of the device list text as the backup gives it, with every control character (among
// them the tab, carriage return and NUL that separate the text's fields, rows and cells) turned
// into a blank, so that a name cannot shift or split the rows.
std::string ListField(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      c = ' ';
    }
  }
  return text;
}

// True when the device's folder is gone, or holds a backup of another date than the one the
// device was loaded from. False when that cannot be told (protection then finds out itself).
bool HoldsAnotherBackup(qrvDevice& device) {
  FolderItemPtr folder = device.BackupFolder();
  if (!folder || !device.info || !device.info->xmlplist) {
    return false;
  }
  if (!folder->Exists()) {
    return true;
  }
  FolderItemPtr file = folder->Child("Info.plist");
  if (!BackupDataAccess::IsOwnFile(file)) {
    return false;
  }
  bplist onDisk(file, true);
  if (!onDisk.xmlplist) {
    return false;
  }
  return onDisk.KeyValue("/Last Backup Date").StringValue() !=
         device.info->KeyValue("/Last Backup Date").StringValue();
}

ArchiveHooks*& InstalledHooks() {
  static ArchiveHooks* hooks = nullptr;
  return hooks;
}

}  // namespace

ArchiveHooks* ArchiveHooks::Installed() { return InstalledHooks(); }

void ArchiveHooks::Install(ArchiveHooks* hooks) { InstalledHooks() = hooks; }

QRVData::QRVData(bool /*flag*/) { InitializeArchive(); }

void QRVData::InitializeArchive() {
  if (ArchiveHooks* hooks = ArchiveHooks::Installed()) {
    hooks->InitializeArchive(*this, mArchive);
    return;
  }
  auto archive = std::make_shared<ProtectedDB>();
  if (archive->Connect()) {
    archive->SQLExecute(
        "CREATE TABLE IF NOT EXISTS devices (device_name TEXT, identifier TEXT UNIQUE, backup_loc TEXT, "
        "ab_loc TEXT, updated TEXT, remote TEXT, unique_identifier TEXT)");
  }
  mArchive = archive;
}

void QRVData::Archive(ProtectedDBPtr value) {
  const ProtectedDBPtr previous = std::exchange(mArchive, std::move(value));
  // Given none, the devices keep theirs: there is nothing yet for them to follow.
  if (!previous || !mArchive || previous == mArchive) return;
  for (std::int64_t i = 0; i < Count(); ++i) {
    const qrvDevicePtr device = DeviceAt(i);
    if (device && device->Archive == previous) device->Archive = mArchive;
  }
}

ProtectedDBPtr QRVData::Archive() {
  if (!mArchive) {
    InitializeArchive();
  }
  return mArchive;
}

FolderItemPtr QRVData::MobileSyncFolder() const { return AppServices::Current().mobilesyncfolder(); }

qrvDevicePtr QRVData::Device(const std::string& key) const {
  return HasKey(Variant(key)) ? Value(Variant(key)).As<qrvDevice>() : nullptr;
}

qrvDevicePtr QRVData::DeviceAt(std::int64_t index) const { return ValueAt(index).As<qrvDevice>(); }

std::optional<std::string> QRVData::KeyOf(const qrvDevice& device) const {
  for (std::int64_t i = 0; i < Count(); ++i) {
    if (DeviceAt(i).get() == &device) {
      return Key(i).StringValue();
    }
  }
  return std::nullopt;
}

bool QRVData::Holds(const std::string& key) {
  ++keyLookups_;
  return HasKey(Variant(key));
}

void QRVData::Harvest() {
  Logging::WriteLog("QRVData.Harvest", Logging::kLevelAlways);
  FolderItemPtr root = MobileSyncFolder();
  if (!root) {
    Logging::WriteLog("QRVData.Harvest Exception", Logging::kLevelAlways);
    return;
  }
  // Count lists the folder afresh: once, so that the items are taken from that one listing.
  const int count = root->Count();
  // For each re-filing key met in this harvest, the number its next twin tries first: backups of
  // one device made in one second (copies of one folder) take the numbers one after the other,
  // and finding a free one costs the same for the thousandth as for the second.
  std::unordered_map<std::string, int> nextTwin;
  for (int i = 1; i <= count; ++i) {
    try {
      FolderItemPtr entry = root->Item(i);
      FolderItemPtr item = entry ? entry->TrueItem() : nullptr;
      if (!item || !item->Directory()) {
        continue;
      }
      auto device = std::make_shared<qrvDevice>(item, Archive());
      if (!device->info) {
        continue;
      }
      const std::string id = device->identifier();
      if (qrvDevicePtr held = Holds(id) ? Device(id) : nullptr) {
        const std::string stamped = id + "-" + qrvDevice::identifierdate(held->LastBackupDate());
        // Two backups of one device made in the same second keep distinct keys: the first free
        // of stamped, stamped-2, stamped-3 ... (keys are only ever added here, so every number
        // below the one kept for the stamp is taken already).
        std::string key = stamped;
        if (Holds(key)) {
          int& n = nextTwin.try_emplace(stamped, 2).first->second;
          do {
            key = stamped + "-" + std::to_string(n++);
          } while (Holds(key));
        }
        held->info->SetKey("/Target Identifier", Variant(key));
        Value(Variant(key), Variant(held));
      }
      Value(Variant(id), Variant(device));
    } catch (const std::exception& e) {
      Logging::WriteFailure("QRVData.Harvest Exception", e);
      Logging::WriteLog("QRVData.Harvest skipped item " + std::to_string(i), Logging::kLevelAlways);
    }
    Application::YieldToNextThread();
  }
}

std::string QRVData::ListDevices() {
  Logging::WriteLog(std::string(LibraryLog::kListedPrefix) + std::to_string(Count()), Logging::kLevelAlways);
  std::string text;
  for (std::int64_t i = 0; i < Count(); ++i) {
    // The row opens the device by the key the collection holds it under: for the older of two
    // backups of one device that is its re-filing key, while its identifier stays the plain one.
    const std::string filed = Key(i).StringValue();
    qrvDevicePtr device = Device(filed);
    if (!device) {
      continue;
    }
    std::string icon = "@deviceicon";
    std::string key = filed;
    if (device->IsEncrypted) {
      icon = "@devicelock";
      key.clear();
    }
    DatePtr date = device->LastBackupDate();
    text += icon + "\t" + ListField(device->name()) + "\t" + date->LongDate() + " " + date->ShortTime() +
            "\t" + ListField(device->versionStr()) + std::string(1, '\0') + key + "\r";
  }
  if (!text.empty()) {
    text.pop_back();
  }
  return text;
}

std::shared_ptr<Thread> QRVData::MakeArchive(const qrvDevicePtr& device, bool wait) {
  if (!device) {
    throw NilObjectException("MakeArchive without a device");
  }
  if (ArchiveHooks* hooks = ArchiveHooks::Installed()) {
    if (!wait) {
      archiverDevice_ = device;
    }
    return hooks->MakeArchive(*this, archiver, device, wait);
  }
  device->Displayable(false);
  std::weak_ptr<qrvDevice> weak = device;
  auto run = std::make_shared<Thread>([weak]() {
    qrvDevicePtr target = weak.lock();
    if (!target) {
      return;
    }
    try {
      FolderItemPtr folder = target->BackupFolder();
      if (!folder || !folder->Exists()) {
        // Nothing to prepare: the device stays not ready, and the waits for it end.
        Logging::WriteLog("QRVData.MakeArchive no backup folder for " + target->identifier(),
                          Logging::kLevelAlways);
        return;
      }
      target->filetree();
      target->Databases();
      target->Displayable(true);
    } catch (const std::exception& e) {
      Logging::WriteFailure("! EXCEPTION QRVData.MakeArchive " + target->identifier(), e);
    }
  });
  archiver = run;
  archiverDevice_ = device;
  run->Run();
  if (wait) {
    do {
      Application::DoEvents(-1);
      Application::YieldToNextThread();
    } while (run->State() != ThreadState::NotRunning);
    // A finished run is no longer the collection's background work.
    if (archiver == run) {
      archiver.reset();
    }
  }
  return run;
}

void QRVData::MakeArchive() {
  if (ArchiveHooks* hooks = ArchiveHooks::Installed()) {
    hooks->MakeArchiveAll(*this, archiver);
  }
}

bool QRVData::MoveToDisk() {
  ArchiveHooks* hooks = ArchiveHooks::Installed();
  return hooks && hooks->MoveToDisk(*this, archiver);
}

std::string QRVData::CurrentDeviceName() const {
  qrvDevicePtr device = archiverDevice_.lock();
  return device && archiver && archiver->State() != ThreadState::NotRunning ? device->name() : std::string();
}

void QRVData::AnceStore(bool askedFor) {
  // Backups of one device share the "+0" and "+1" names, so their protections depend on each
  // other: they run one identifier after the other, oldest backup first, so that the newest ends
  // as "+0" and the one before it as "+1" whatever the collection's order.
  struct Turn {
    qrvDevicePtr device;
    std::string key;
    std::int64_t group;  // place of the first device of its identifier in the collection
    double unixDate;     // its last backup
    bool protectable = false;
  };
  std::vector<Turn> turns;
  // Identifier (letter case aside, as the collection's keys) to its group, and to the number of
  // its folders that protection would move.
  Dictionary groups;
  Dictionary protectable;
  for (std::int64_t i = 0; i < Count(); ++i) {
    Turn turn{DeviceAt(i), Key(i).StringValue(), i, 0};
    try {
      if (turn.device) {
        const Variant id(turn.device->identifier());
        if (!groups.HasKey(id)) {
          groups.Value(id, Variant(i));
        }
        turn.group = groups.Value(id).Int64Value();
        turn.unixDate = turn.device->LastBackupDate()->UnixSeconds();
        turn.protectable = turn.device->Protectable();
        if (turn.protectable) {
          protectable.Value(id, Variant(protectable.Lookup(id, Variant(0)).Int64Value() + 1));
        }
      }
    } catch (const std::exception&) {
      // A device without identity keeps its own place; its protection fails below and is logged.
    }
    turns.push_back(std::move(turn));
  }
  std::stable_sort(turns.begin(), turns.end(), [](const Turn& a, const Turn& b) {
    return a.group != b.group ? a.group < b.group : a.unixDate < b.unixDate;
  });

  // Devices whose folder a protection deleted (an old "+1"): their backup is gone.
  std::vector<qrvDevicePtr> gone;
  for (const Turn& turn : turns) {
    FolderMoves moves;
    try {
      if (turn.protectable &&
          protectable.Lookup(Variant(turn.device->identifier()), Variant(0)).Int64Value() > 1) {
        // Two folders named by one identifier in letter cases of their own: the synchronisation
        // software writes only one of them, and which one cannot be told, so neither is moved.
        Logging::WriteLog("QRVData.AnceStore skips " + turn.key +
                              ": more than one folder of the backup root is named by its identifier",
                          Logging::kLevelAlways);
      } else if (turn.device && HoldsAnotherBackup(*turn.device)) {
        // An earlier protection moved this device's backup on and put another in its place.
        Logging::WriteLog("QRVData.AnceStore skips " + turn.key + ": its folder no longer holds its backup",
                          Logging::kLevelAlways);
      } else if (turn.device) {
        turn.device->AnceStore(moves, askedFor);
      }
    } catch (const std::exception& e) {
      Logging::WriteFailure("! EXCEPTION QRVData.AnceStore " + turn.key, e);
    }
    // Every other device loaded from a folder that moved, also before a failure, takes its new
    // place, so that none reads another backup under the name its own had. The device protected
    // has followed already: its new name may be one another folder left ("+0"), so it is not
    // asked again.
    for (const Turn& other : turns) {
      if (moves.Empty() || !other.device || other.device == turn.device) {
        continue;
      }
      try {
        if (other.device->FollowMoves(moves) == qrvDevice::Followed::Gone) {
          gone.push_back(other.device);
        }
      } catch (const std::exception& e) {
        Logging::WriteFailure("! EXCEPTION QRVData.AnceStore could not follow the moves: " + other.key, e);
      }
    }
    Application::YieldToNextThread();
  }
  for (const qrvDevicePtr& device : gone) {
    for (std::int64_t i = Count() - 1; i >= 0; --i) {
      if (DeviceAt(i) == device) {
        Logging::WriteLog("QRVData.AnceStore drops " + Key(i).StringValue() + ": its backup was deleted",
                          Logging::kLevelAlways);
        Remove(Key(i));
      }
    }
  }
}

void QRVData::Finish() {
  try {
    if (archiver && archiver->State() == ThreadState::Running) {
      archiver->Kill();
    }
  } catch (...) {
    // Nothing may stop the quit.
  }
  try {
    for (std::int64_t i = 0; i < Count(); ++i) {
      qrvDevicePtr device = DeviceAt(i);
      if (device && device->TreeThread) {
        device->TreeThread->Kill();
      }
    }
  } catch (...) {
    // Nothing may stop the quit.
  }
}

void QRVData::CacheTrees() {
  for (std::int64_t i = 0; i < Count(); ++i) {
    if (qrvDevicePtr device = DeviceAt(i)) {
      CacheFileTree::Start(device);
    }
  }
}

}  // namespace qrv
