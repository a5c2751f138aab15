// Backup protection and renaming of a backup folder.
//
// Protection moves a backup out of the synchronisation software's way: the newest protected
// generation is "<identifier> QRV +0", the one before it "<identifier> QRV +1". Nothing is ever
// lost on the way: only the folder the synchronisation software would overwrite (the one named by
// its identifier, in the backup root) is protected; the generations move on only when both are
// the program's own; the old "+1" is only deleted once the device's folder has taken the "+0"
// name; and no rename replaces an existing folder.
#include <optional>
#include <string>

#include "backup/index/BackupDataAccess.h"
#include "backup/library/FolderMoves.h"
#include "backup/library/qrvDevice.h"
#include "common/buildSettings.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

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
bool GiveBack(FolderMoves& moves, const FolderItemPtr& moved, const std::string& name) {
  if (!moved) {
    return false;
  }
  if (const int error = moves.Rename(*moved, name); error != 0) {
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

// Moves "+1" aside and "+0" to the "+1" name; a refused move undoes the one before it. Both
// were found to be generations of the program's own before (OwnGeneration).
Rotation MoveGenerationsOn(FolderMoves& moves, const FolderItemPtr& plusZero, const FolderItemPtr& plusOne,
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
    const int error = free ? moves.Rename(*moving, free->Name()) : FolderItem::kInvalidName;
    if (error != 0) {
      Logging::WriteLog(
          "qrvDevice.AnceStore could not move +1 aside; +0 stays (" + std::to_string(error) + ")",
          Logging::kLevelAlways);
      return done;
    }
    done.aside = moving;
  }
  FolderItemPtr moving = FolderItem::FromPath(plusZero->AbsolutePath());
  if (const int error = moves.Rename(*moving, plusOne->Name()); error != 0) {
    Logging::WriteLog("qrvDevice.AnceStore could not move +0 to +1 (" + std::to_string(error) + ")",
                      Logging::kLevelAlways);
    GiveBack(moves, done.aside, plusOne->Name());
    done.aside.reset();
    return done;
  }
  done.movedZero = moving;
  return done;
}

// Whether `folder` (a "+0" or "+1" name) is a generation this program made for identifier `id`:
// a folder, not a link, holding its own "Info.plist.backup" (a regular file, no link, that reads
// as a property list: protection writes it before a folder takes a protected name, and the
// synchronisation software never does) and an "Info.plist" naming the same identifier. Anything
// else there (a genuine backup somebody named so, a folder of another device's, a link) is not
// the program's to move on or to delete. `why` says what is missing.
bool OwnGeneration(const FolderItemPtr& folder, const std::string& id, std::string& why) {
  if (folder->Alias()) {
    why = "is a link";
    return false;
  }
  if (!folder->Directory()) {
    why = "is no folder";
    return false;
  }
  FolderItemPtr copy = folder->Child("Info.plist.backup");
  if (!BackupDataAccess::IsOwnFile(copy)) {
    why = "holds no Info.plist.backup of its own";
    return false;
  }
  if (!bplist(copy, true).xmlplist) {
    why = "holds an Info.plist.backup that does not read";
    return false;
  }
  FolderItemPtr infoFile = folder->Child("Info.plist");
  if (!BackupDataAccess::IsOwnFile(infoFile)) {
    why = "holds no Info.plist of its own";
    return false;
  }
  const bplist info(infoFile, true);
  if (!info.xmlplist) {
    why = "holds an Info.plist that does not read";
    return false;
  }
  const std::string named = info.KeyValue("/Target Identifier").StringValue();
  if (!CIEquals(named, id)) {
    why = "names the identifier " + named;
    return false;
  }
  return true;
}

}  // namespace

bool qrvDevice::NamedByIdentifier(const std::string& folderName, const std::string& id) {
  return !id.empty() && CIEquals(folderName, id);
}

bool qrvDevice::Protectable() {
  return mBackupFolder && InsideBackupRoot() && NamedByIdentifier(mBackupFolder->Name(), identifier());
}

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
    // Both are files of the backup's own: a copy of a link would be a link.
    if (!backup->Exists() &&
        (!BackupDataAccess::IsOwnFile(info->origfile) || !info->origfile->CopyFileTo(backup))) {
      return false;
    }
    if (!BackupDataAccess::IsOwnFile(backup)) {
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
  FolderMoves moves;
  AnceStore(moves, askedFor);
}

void qrvDevice::AnceStore(FolderMoves& moves, bool askedFor) {
  if (!askedFor && !buildSettings::File_enableProtectBackups()) {
    return;
  }
  const std::string id = identifier();
  Logging::WriteLog("qrvDevice.AnceStore " + id, Logging::kLevelAlways);
  FolderItemPtr root = AppServices::Current().mobilesyncfolder();
  if (!root || !mBackupFolder) {
    throw NilObjectException("no backup root or backup folder");
  }
  if (!InsideBackupRoot() || mBackupFolder->Alias()) {
    // A dropped folder (or a link standing for one) is in nobody's way; and the generations of the root are
    // not its to move.
    Logging::WriteLog(
        "qrvDevice.AnceStore leaves " + mBackupFolder->AbsolutePath() + " alone: not in the backup root",
        Logging::kLevelAlways);
    return;
  }
  if (!NamedByIdentifier(mBackupFolder->Name(), id)) {
    // Any folder can claim an identifier and a later date in its Info.plist: one named otherwise
    // ("<id> copy", "<id>-x", a protected generation) is in nobody's way, and protecting it would
    // push the genuine generations out.
    Logging::WriteLog("qrvDevice.AnceStore leaves " + mBackupFolder->Name() +
                          " alone: only the folder named by its identifier " + id + " is protected",
                      Logging::kLevelAlways);
    return;
  }
  FolderItemPtr plusOne = root->Child(id + " QRV +1");
  FolderItemPtr plusZero = root->Child(id + " QRV +0");
  if (!plusOne || !plusZero) {
    throw NilObjectException("no protected names for " + id);
  }
  // The generations move on only when they are the program's own: "+0" to be renamed, and, when
  // "+1" is there too, "+1" to be deleted. Otherwise nothing is written, deleted or renamed.
  std::string why;
  if (Exists(plusZero) && !OwnGeneration(plusZero, id, why)) {
    Logging::WriteLog("qrvDevice.AnceStore could not modify info.plist to make +1", Logging::kLevelAlways);
    Logging::WriteLog("qrvDevice.AnceStore changes nothing: " + plusZero->Name() + " " + why +
                          ", so it is no generation of its own",
                      Logging::kLevelAlways);
    return;
  }
  if (Exists(plusZero) && Exists(plusOne) && !OwnGeneration(plusOne, id, why)) {
    Logging::WriteLog("qrvDevice.AnceStore changes nothing: " + plusOne->Name() + " " + why +
                          ", so it is no generation of its own and is not deleted",
                      Logging::kLevelAlways);
    return;
  }
  if (!hasInfoBackup()) {
    Logging::WriteLog("qrvDevice.AnceStore could not modify info.plist to make +0", Logging::kLevelAlways);
    return;
  }
  const std::string stamp = identifierdate(LastBackupDate());

  // The rotation: "+1" goes aside, "+0" takes the "+1" name, this folder takes the "+0" name.
  // Only when the last of these worked is the folder kept aside deleted; a failed step undoes
  // the steps before it, so that every generation keeps its place.
  const auto [parent, aside, movedZero] = MoveGenerationsOn(moves, plusZero, plusOne, Archive);

  // The folder is renamed through an item of its own: this device, like every other one, takes
  // its new place by following the moves, from the name it had before them.
  FolderItemPtr moving = FolderItem::FromPath(mBackupFolder->AbsolutePath());
  if (Exists(plusZero)) {
    Logging::WriteLog("qrvDevice.AnceStore could not make +0: the name is taken", Logging::kLevelAlways);
  } else if (const int error = moves.Rename(*moving, plusZero->Name()); error != 0) {
    Logging::WriteLog("qrvDevice.AnceStore could not make +0 (" + std::to_string(error) + ")",
                      Logging::kLevelAlways);
    // Nothing took the place of the older generations: they get their names back.
    if (movedZero && GiveBack(moves, movedZero, plusZero->Name())) {
      GiveBack(moves, aside, plusOne->Name());
    } else if (aside) {
      Logging::WriteLog("qrvDevice.AnceStore keeps the old +1 as " + aside->Name(), Logging::kLevelAlways);
    }
  } else {
    // First of all this device takes its new place: nothing after this may leave it on the old.
    FollowMoves(moves);
    if (aside) {
      Logging::WriteLog("qrvDevice.AnceStore removing grandparent", Logging::kLevelAlways);
      AppServices::Current().Util_ForceDelete(aside);
      moves.Deleted(*aside);
    }
    if (movedZero) {
      parent->FollowMoves(moves);
      const std::string shown = parent->info->KeyValue("Display Name").StringValue();
      parent->WriteInfoKeys({{"Display Name", Variant(shown + " RB [" + stamp + "]")}});
      movedZero->ModificationDate(*parent->LastBackupDate());
    }
    Logging::WriteLog("qrvDevice.AnceStore modifying child", Logging::kLevelAlways);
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
  FolderMoves moves;
  FolderItemPtr moving = FolderItem::FromPath(mBackupFolder->AbsolutePath());
  if (const int error = moves.Rename(*moving, newName); error != 0) {
    throw IOException("cannot rename " + mBackupFolder->Name() + " to " + newName + " (" +
                      std::to_string(error) + ")");
  }
  FollowMoves(moves);
  WriteInfoKeys({{"Display Name", Variant(newName)}, {"Unique Identifier", Variant(newName)}});
}

qrvDevice::Followed qrvDevice::FollowMoves(const FolderMoves& moves) {
  if (!mBackupFolder) {
    return Followed::Stayed;
  }
  const std::string was = mBackupFolder->AbsolutePath();
  const std::optional<FolderMoves::Place> place = moves.Where(was);
  if (!place || (!place->deleted && place->path == was)) {
    return Followed::Stayed;
  }
  FolderItemPtr folder = FolderItem::FromPath(place->path);
  if (!folder) {
    throw NilObjectException("no folder at " + place->path);
  }
  Logging::WriteLog(
      "qrvDevice.FollowMoves " + was + (place->deleted ? " was deleted at " : " is now ") + place->path,
      Logging::kLevelAlways);
  mBackupFolder = folder;
  if (info && info->origfile) {
    info->origfile = mBackupFolder->Child(info->origfile->Name());
  }
  // Everything that named a file of the old place is made again from the new one when it is next
  // asked for: the records of the map (and their connections and hashes), the address book made
  // from one of them, and counts that may have failed on the old names.
  mDatabases.reset();
  mLAB.reset();
  msmsCount = 0;
  mcallCount = 0;
  mnoteCount = 0;
  if (place->deleted) {
    mDisplayable = false;
    wasArchived = false;
    return Followed::Gone;
  }
  return Followed::Moved;
}

}  // namespace qrv
