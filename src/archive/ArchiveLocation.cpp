#include "archive/ArchiveLocation.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "archive/ArchiveSchema.h"
#include "archive/ArchiveTransaction.h"
#include "archive/ArchiveTurn.h"
#include "common/Database_Utils.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/db/RecordSet.h"
#include "platform/files/SpecialFolder.h"
#include "platform/runtime/Exceptions.h"
#include "plist/bplist.h"

namespace qrv {

namespace {

constexpr const char* kDataFileName = "Quorvane.data";
constexpr const char* kOlderDataFileName = "Quorvane Data";
constexpr const char* kPreference = "/Options/ddat";

FolderItemPtr Documents() {
  FolderItemPtr documents = SpecialFolder::Documents();
  if (!documents) throw NilObjectException("no Documents folder");
  return documents;
}

bplist& Preferences() {
  bplist* prefs = AppServices::Current().prefs();
  if (!prefs) throw NilObjectException("no preferences");
  return *prefs;
}

// Creates in the file every index of the source that was made apart from its table (the copy of
// the tables leaves them out).
bool CopyIndexes(Database& source, const FolderItemPtr& file) {
  RecordSetPtr indexes =
      source.SQLSelect("SELECT sql FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY rowid");
  if (!indexes) return false;
  Database target(file->NativePath());
  if (!target.Connect()) return false;
  for (; !indexes->IsEOF(); indexes->MoveNext()) {
    target.SQLExecute(indexes->Field("sql").StringValue());
    if (target.Error()) {
      Logging::WriteLog("QRVData.MoveToDisk: index not copied: " + target.ErrorMessage(),
                        Logging::kLevelAlways);
      return false;
    }
  }
  return true;
}

}  // namespace

FolderItemPtr ArchiveLocation::DataFile() { return Documents()->Child(kDataFileName); }

void ArchiveLocation::Util_Relocate(QRVData& data, const FolderItemPtr& older) {
  if (!older || !older->Exists() || !data.datafile) return;
  if (older->AbsolutePath() == data.datafile->AbsolutePath()) return;
  if (data.datafile->Exists()) return;
  if (!older->MoveFileTo(data.datafile)) {
    // The older file stays where it is, whole; a new archive is made in the new place.
    Logging::WriteLog("QRVData.Util_Relocate could not move " + older->NativePath(), Logging::kLevelAlways);
  }
}

void ArchiveLocation::InitializeArchive(QRVData& data, const ProtectedDBPtr& previous) {
  try {
    data.datafile = DataFile();
    Util_Relocate(data, Documents()->Child(kOlderDataFileName));

    // The archive in use is committed before it is let go.
    if (previous) ArchiveTransaction::CloseArchive(*previous);
    auto archive = std::make_shared<ProtectedDB>();
    data.Archive(archive);

    bplist& prefs = Preferences();
    const Variant stored = prefs.KeyValue(kPreference);
    const bool toDisk = stored.StringValue() != bplist::kNotFound && stored.BooleanValue();
    Logging::WriteLog(
        std::string("QRVData.InitializeArchive: Archive to disk ") + (toDisk ? "True" : "False"),
        Logging::kLevelAlways);
    data.archiveToDisk = toDisk;
    prefs.SetKey(kPreference, Variant(toDisk));

    std::string label;
    if (toDisk) {
      Logging::WriteLog(
          "QRVData.InitializeArchive: Looking for Disk-based Archive @" + data.datafile->AbsolutePath(),
          Logging::kLevelAlways);
      archive->DatabaseFile(data.datafile);
      if (!data.datafile->Exists()) {
        Logging::WriteLog("QRVData.InitializeArchive: Disk-based archive not found.", Logging::kLevelAlways);
        ArchiveSchema::MakeNewArchive(*archive);
        label = "DISK NEW";
      } else {
        Logging::WriteLog("QRVData.InitializeArchive: Disk-based archive found.", Logging::kLevelAlways);
        archive = Database_Utils::OpenAsDatabase(data.datafile, true);
        if (!archive) throw NilObjectException("the archive file could not be opened");
        data.Archive(archive);
        label = "DISK";
      }
    } else {
      Logging::WriteLog("QRVData.InitializeArchive: Creating Archive in memory", Logging::kLevelAlways);
      ArchiveSchema::MakeNewArchive(*archive);
      label = "MEM";
    }
    archive->DatabaseName(label);

    if (!data.Archive()->Connect()) {
      MainServices::Current().UI_Alert(
          {"QRVData.InitializeArchive\\nAn error occured when accessing the master Archive file.",
           MyLocalizableStrings::kOKButton()});
      return;
    }
    ArchiveSchema::UpdateDatabase(*archive);
    archive->DatabaseName(label + " UPDATED");
  } catch (const std::exception& e) {
    Logging::WriteFailure("! Exception QRVData.InitializeArchive", e);
    throw;
  }
}

bool ArchiveLocation::MoveToDisk(QRVData& data, const std::function<bool()>& archiving) {
  Logging::WriteLog("qrvData.moveToDisk", Logging::kLevelAlways);
  try {
    if (archiving) PumpWhile(archiving);
    if (!data.datafile) data.datafile = DataFile();
    if (data.datafile->Exists()) {
      Logging::WriteLog("QRVData.MoveToDisk Archive already exists.", Logging::kLevelAlways);
      return false;
    }
    ProtectedDBPtr archive = data.Archive();
    if (!archive) {
      Logging::WriteLog("QRVData.MoveToDisk error moving archive to disk.", Logging::kLevelAlways);
      return false;
    }
    // Any run on the archive, registered or not, ends before the copy, and none begins until the
    // archive has been reopened from the file: the copy and the commit before it would otherwise
    // take in half a run, and the reopening would close the connection under it.
    ArchiveTurn turn(*archive, true);
    if (!turn.Held() || !ArchiveTransaction::CommitArchive(*archive) ||
        !Database_Utils::CopyToDisk(*archive, data.datafile, false) ||
        !CopyIndexes(*archive, data.datafile)) {
      // A file the copy left half written would be taken for the archive at the next start.
      if (data.datafile->Exists() && !data.datafile->Delete()) {
        Logging::WriteLog(
            "QRVData.MoveToDisk could not remove the partial copy " + data.datafile->NativePath(),
            Logging::kLevelAlways);
      }
      Logging::WriteLog("QRVData.MoveToDisk error moving archive to disk.", Logging::kLevelAlways);
      return false;
    }
    // Reopening with the preference off would make a new, empty archive in memory.
    Preferences().SetKey(kPreference, Variant(true));
    InitializeArchive(data, archive);
    return true;
  } catch (const std::exception& e) {
    Logging::WriteFailure("QRVData.MoveToDisk An exception occured.", e);
    return false;
  }
}

}  // namespace qrv
