// Backup protection and renaming of a backup folder.
//
// Protection moves a backup out of the synchronisation software's way: the newest protected
// generation is "<identifier> QRV +0", the one before it "<identifier> QRV +1". Nothing is ever
// lost on the way: the old "+1" is only deleted once the device's folder has taken the "+0"
// name, no rename replaces an existing folder, and folders outside the backup root are never
// renamed.
#include "backup/library/FolderRenamer.h"
#include "backup/library/qrvDevice.h"
#include "common/buildSettings.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {

bool Exists(const FolderItemPtr& item) { return item && item->Exists(); }

// A free name beside `folder` for keeping it aside while the rotation runs.
FolderItemPtr AsideName(const FolderItemPtr& folder) {
  FolderItemPtr parent = folder->Parent();
  for (int n = 1; parent; ++n) {
    FolderItemPtr candidate = parent->Child(folder->Name() + " (replaced " + std::to_string(n) + ")");
    if (candidate && !candidate->Exists()) {
      return candidate;
    }
  }
  return nullptr;
}

// Gives a folder moved during a rotation its former name again; logs when that fails.
bool GiveBack(const FolderItemPtr& moved, const std::string& name) {
  if (!moved) {
    return false;
  }
  if (const int error = FolderRenamer::Rename(*moved, name); error != 0) {
    Logging::WriteLog("qrvDevice.AnceStore could not give " + name + " its name back: kept as " +
                          moved->Name() + " (" + std::to_string(error) + ")",
                      Logging::kLevelAlways);
    return false;
  }
  return true;
}

// What the first two steps of a rotation did: the device of the old "+0" (nullptr when there
// is none), and the folders the old "+1" and "+0" were moved to (nullptr: not moved).
struct Rotation {
  qrvDevicePtr parent;
  FolderItemPtr aside;
  FolderItemPtr movedZero;
};

// Moves "+1" aside and "+0" to the "+1" name; a refused move undoes the one before it.
Rotation MoveGenerationsOn(const FolderItemPtr& plusZero, const FolderItemPtr& plusOne,
                           const DatabasePtr& archive) {
  Rotation done;
  if (!Exists(plusZero)) {
    return done;
  }
  done.parent = std::make_shared<qrvDevice>(plusZero, archive);
  if (!done.parent->info || !done.parent->hasInfoBackup()) {
    Logging::WriteLog("qrvDevice.AnceStore could not modify info.plist to make +1", Logging::kLevelAlways);
    return done;
  }
  Logging::WriteLog("qrvDevice.AnceStore modifying parent", Logging::kLevelAlways);
  if (Exists(plusOne)) {
    FolderItemPtr free = AsideName(plusOne);
    FolderItemPtr moving = FolderItem::FromPath(plusOne->AbsolutePath());
    const int error = free ? FolderRenamer::Rename(*moving, free->Name()) : FolderItem::kInvalidName;
    if (error != 0) {
      Logging::WriteLog(
          "qrvDevice.AnceStore could not move +1 aside; +0 stays (" + std::to_string(error) + ")",
          Logging::kLevelAlways);
      return done;
    }
    done.aside = moving;
  }
  FolderItemPtr moving = FolderItem::FromPath(plusZero->AbsolutePath());
  if (const int error = FolderRenamer::Rename(*moving, plusOne->Name()); error != 0) {
    Logging::WriteLog("qrvDevice.AnceStore could not move +0 to +1 (" + std::to_string(error) + ")",
                      Logging::kLevelAlways);
    GiveBack(done.aside, plusOne->Name());
    done.aside.reset();
    return done;
  }
  done.movedZero = moving;
  return done;
}

// Whether a folder is named for device `id`: the identifier itself (as the synchronisation
// software names a backup), or the identifier followed by a blank or a hyphen and more (a
// protected generation " QRV +0", a copy " copy", a kept backup "-YYYYMMDD-HHMMSS"). Only such a
// folder may rotate the protected generations: any folder can claim an identifier in its
// Info.plist, and a later date there would push the genuine backup out.
bool NamedForIdentifier(const std::string& name, const std::string& id) {
  if (id.empty() || !name.starts_with(id)) {
    return false;
  }
  return name.size() == id.size() || name[id.size()] == ' ' || name[id.size()] == '-';
}

}  // namespace

bool qrvDevice::InsideBackupRoot() const {
  FolderItemPtr root = AppServices::Current().mobilesyncfolder();
  FolderItemPtr parent = mBackupFolder ? mBackupFolder->Parent() : nullptr;
  return root && parent && parent->AbsolutePath() == root->AbsolutePath();
}

bool qrvDevice::hasInfoBackup() {
  try {
    if (!info || !info->origfile || !mBackupFolder) {
      return false;
    }
    FolderItemPtr backup = mBackupFolder->Child("Info.plist.backup");
    if (!backup) {
      return false;
    }
    if (!backup->Exists() && !info->origfile->CopyFileTo(backup)) {
      return false;
    }
    if (!backup->Exists()) {
      return false;
    }
    bplist copy(backup, false);
    return copy.xmlplist != nullptr;
  } catch (const std::exception& e) {
    Logging::WriteFailure("qrvDevice.hasInfoBackup could not keep a copy of Info.plist", e);
    return false;
  }
}

void qrvDevice::AnceStore(bool askedFor) {
  if (!askedFor && !buildSettings::File_enableProtectBackups()) {
    return;
  }
  const std::string id = identifier();
  Logging::WriteLog("qrvDevice.AnceStore " + id, Logging::kLevelAlways);
  FolderItemPtr root = AppServices::Current().mobilesyncfolder();
  if (!root || !mBackupFolder) {
    throw NilObjectException("no backup root or backup folder");
  }
  if (!InsideBackupRoot()) {
    Logging::WriteLog(
        "qrvDevice.AnceStore leaves " + mBackupFolder->AbsolutePath() + " alone: not in the backup root",
        Logging::kLevelAlways);
    return;
  }
  if (!NamedForIdentifier(mBackupFolder->Name(), id)) {
    Logging::WriteLog(
        "qrvDevice.AnceStore leaves " + mBackupFolder->Name() + " alone: not named by its identifier " + id,
        Logging::kLevelAlways);
    return;
  }
  FolderItemPtr plusOne = root->Child(id + " QRV +1");
  FolderItemPtr plusZero = root->Child(id + " QRV +0");
  if (!plusOne || !plusZero) {
    throw NilObjectException("no protected names for " + id);
  }
  if (mBackupFolder->Name() == plusOne->Name()) {
    // The older generation is kept as it is; protecting it would cost the newer one its place.
    Logging::WriteLog("qrvDevice.AnceStore leaves the +1 generation alone", Logging::kLevelAlways);
    return;
  }
  if (!hasInfoBackup()) {
    Logging::WriteLog("qrvDevice.AnceStore could not modify info.plist to make +0", Logging::kLevelAlways);
    return;
  }
  if (mBackupFolder->Name() == plusZero->Name()) {
    // Already the newest protected generation: no new identifier, and no rotation, so the "+1"
    // beside it stays.
    mBackupFolder->ModificationDate(*LastBackupDate());
    return;
  }
  const std::string stamp = identifierdate(LastBackupDate());

  // The rotation: "+1" goes aside, "+0" takes the "+1" name, this folder takes the "+0" name.
  // Only when the last of these worked is the folder kept aside deleted; a failed step undoes
  // the steps before it, so that every generation keeps its place.
  const auto [parent, aside, movedZero] = MoveGenerationsOn(plusZero, plusOne, Archive);

  if (Exists(plusZero)) {
    Logging::WriteLog("qrvDevice.AnceStore could not make +0: the name is taken", Logging::kLevelAlways);
  } else if (const int error = FolderRenamer::Rename(*mBackupFolder, plusZero->Name()); error != 0) {
    Logging::WriteLog("qrvDevice.AnceStore could not make +0 (" + std::to_string(error) + ")",
                      Logging::kLevelAlways);
    // Nothing took the place of the older generations: they get their names back.
    if (movedZero && GiveBack(movedZero, plusZero->Name())) {
      GiveBack(aside, plusOne->Name());
    } else if (aside) {
      Logging::WriteLog("qrvDevice.AnceStore keeps the old +1 as " + aside->Name(), Logging::kLevelAlways);
    }
  } else {
    if (aside) {
      Logging::WriteLog("qrvDevice.AnceStore removing grandparent", Logging::kLevelAlways);
      AppServices::Current().Util_ForceDelete(aside);
    }
    if (movedZero) {
      parent->BackupFolder(movedZero);
      parent->info->origfile = movedZero->Child("Info.plist");
      const std::string shown = parent->info->KeyValue("Display Name").StringValue();
      parent->WriteInfoKeys({{"Display Name", Variant(shown + " RB [" + stamp + "]")}});
      movedZero->ModificationDate(*parent->LastBackupDate());
    }
    Logging::WriteLog("qrvDevice.AnceStore modifying child", Logging::kLevelAlways);
    info->origfile = mBackupFolder->Child("Info.plist");
    WriteInfoKeys({{"/Unique Identifier", Variant(id + "-" + stamp)}});
  }
  mBackupFolder->ModificationDate(*LastBackupDate());
}

void qrvDevice::RenameBackup(const std::string& newName) {
  if (!buildSettings::File_enableRenameBackups()) {
    return;
  }
  if (!mBackupFolder || !info) {
    throw NilObjectException("no backup to rename");
  }
  if (const int error = FolderRenamer::Rename(*mBackupFolder, newName); error != 0) {
    throw IOException("cannot rename " + mBackupFolder->Name() + " to " + newName + " (" +
                      std::to_string(error) + ")");
  }
  info->origfile = mBackupFolder->Child("Info.plist");
  WriteInfoKeys({{"Display Name", Variant(newName)}, {"Unique Identifier", Variant(newName)}});
}

}  // namespace qrv
