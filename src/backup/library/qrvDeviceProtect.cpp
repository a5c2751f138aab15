// Backup protection and renaming of a backup folder.
//
// Protection moves a backup out of the synchronisation software's way: the newest protected
// generation is "<identifier> QRV +0", the one before it "<identifier> QRV +1". Nothing is ever
// lost on the way: the old "+1" is only deleted once "+0" has taken its name, no rename replaces
// an existing folder, and folders outside the backup root are never renamed.
#include "backup/library/qrvDevice.h"
#include "common/AppServices.h"
#include "common/Logging.h"
#include "common/buildSettings.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {

void Log(const std::string& text) { Logging::WriteLog(text, 3); }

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
    if (!backup->Exists()) {
      info->origfile->CopyFileTo(backup);
    }
    if (!backup->Exists()) {
      return false;
    }
    bplist copy(backup, false);
    return copy.xmlplist != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

void qrvDevice::AnceStore() {
  if (!buildSettings::File_enableProtectBackups()) {
    return;
  }
  const std::string id = identifier();
  Log("qrvDevice.AnceStore " + id);
  FolderItemPtr root = AppServices::Current().mobilesyncfolder();
  if (!root || !mBackupFolder) {
    throw NilObjectException("no backup root or backup folder");
  }
  if (!InsideBackupRoot()) {
    Log("qrvDevice.AnceStore leaves " + mBackupFolder->AbsolutePath() + " alone: not in the backup root");
    return;
  }
  FolderItemPtr plusOne = root->Child(id + " QRV +1");
  FolderItemPtr plusZero = root->Child(id + " QRV +0");
  if (!plusOne || !plusZero) {
    throw NilObjectException("no protected names for " + id);
  }
  if (mBackupFolder->Name() == plusOne->Name()) {
    // The older generation is kept as it is; protecting it would cost the newer one its place.
    Log("qrvDevice.AnceStore leaves the +1 generation alone");
    return;
  }
  if (!hasInfoBackup()) {
    Log("qrvDevice.AnceStore could not modify info.plist to make +0");
    return;
  }
  const bool fresh = mBackupFolder->Name() != plusZero->Name();
  const std::string stamp = identifierdate(LastBackupDate());

  if (fresh && Exists(plusZero)) {
    // Move "+0" to "+1" first; the old "+1" waits aside and is deleted only when that worked.
    auto parent = std::make_shared<qrvDevice>(plusZero, Archive);
    if (parent->info && parent->hasInfoBackup()) {
      Log("qrvDevice.AnceStore modifying parent");
      FolderItemPtr aside;
      bool ready = true;
      if (Exists(plusOne)) {
        aside = AsideName(plusOne);
        FolderItemPtr moving = FolderItem::FromPath(plusOne->AbsolutePath());
        ready = aside && moving->Name(aside->Name());
        if (!ready) {
          Log("qrvDevice.AnceStore could not move +1 aside; +0 stays");
        }
      }
      if (ready) {
        FolderItemPtr moving = FolderItem::FromPath(plusZero->AbsolutePath());
        if (moving->Name(plusOne->Name())) {
          if (aside) {
            Log("qrvDevice.AnceStore removing grandparent");
            AppServices::Current().Util_ForceDelete(aside);
          }
          parent->BackupFolder(moving);
          parent->info->origfile = moving->Child("Info.plist");
          const std::string shown = parent->info->KeyValue("Display Name").StringValue();
          parent->WriteInfoKeys({{"Display Name", Variant(shown + " RB [" + stamp + "]")}});
          moving->ModificationDate(*parent->LastBackupDate());
        } else {
          Log("qrvDevice.AnceStore could not move +0 to +1 (" + std::to_string(moving->LastErrorCode()) + ")");
          if (aside) {
            FolderItemPtr back = FolderItem::FromPath(aside->AbsolutePath());
            if (!back->Name(plusOne->Name())) {
              Log("qrvDevice.AnceStore could not give +1 its name back: kept as " + aside->Name());
            }
          }
        }
      }
    } else {
      Log("qrvDevice.AnceStore could not modify info.plist to make +1");
    }
  }

  if (fresh) {
    if (Exists(plusZero)) {
      Log("qrvDevice.AnceStore could not make +0: the name is taken");
    } else if (mBackupFolder->Name(plusZero->Name())) {
      Log("qrvDevice.AnceStore modifying child");
      info->origfile = mBackupFolder->Child("Info.plist");
      WriteInfoKeys({{"/Unique Identifier", Variant(id + "-" + stamp)}});
    } else {
      Log("qrvDevice.AnceStore could not make +0 (" + std::to_string(mBackupFolder->LastErrorCode()) + ")");
    }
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
  if (!mBackupFolder->Name(newName)) {
    throw IOException("cannot rename " + mBackupFolder->Name() + " to " + newName + " (" +
                      std::to_string(mBackupFolder->LastErrorCode()) + ")");
  }
  info->origfile = mBackupFolder->Child("Info.plist");
  WriteInfoKeys({{"Display Name", Variant(newName)}, {"Unique Identifier", Variant(newName)}});
}

}  // namespace qrv
