// Loading a device from its folder: information list, formats, encryption, archive row.
#include <memory>

#include "backup/index/BackupDataAccess.h"
#include "backup/library/Source.h"
#include "backup/library/qrvDevice.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/db/DatabaseRecord.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlDocument.h"

namespace qrv {

namespace {

// The list that stands in for the "Info.plist" of a folder that has none; lines end in CR.
std::string PlaceholderText() {
  const std::string cr = "\r";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + cr +
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">" +
         cr + "<plist version=\"1.0\">" + cr + "<dict>" + cr + "\t<key>Device Name</key>" + cr +
         "\t<string>No Info</string>" + cr + "\t<key>Display Name</key>" + cr + "\t<string>No Info</string>" +
         cr + "</dict>" + cr + "</plist>";
}

}  // namespace

void qrvDevice::initdevice(const FolderItemPtr& start) {
  Logging::WriteLog("qrvDevice.initDevice+" + start->Name(), Logging::kLevelAlways);
  auto stamp = std::make_shared<Date>();
  FolderItemPtr folder = start;

  // Every file read from the folder is one of its own: a link may lead into another backup, which
  // the folder would then be listed as. A link in the place of Info.plist makes the folder a
  // damaged backup.
  bool refused = false;
  FolderItemPtr infoFile = BackupDataAccess::OwnFile(folder, "Info.plist", "qrvDevice.initDevice", &refused);
  if (refused) {
    Logging::WriteLog("qrvDevice.initDevice Info.plist of " + folder->Name() + " is no file of the backup",
                      Logging::kLevelAlways);
    throw UnsupportedFormatException("Info.plist of " + folder->Name() + " is no file of the backup");
  }
  if (infoFile) {
    info = std::make_shared<bplist>(infoFile, true);
    if (!info->xmlplist) {
      info.reset();
      throw UnsupportedFormatException("Info.plist of " + folder->Name() + " does not read");
    }
    const std::string v = info->KeyValue("/Product Version").StringValue();
    AppServices& app = AppServices::Current();
    app.versionWarning(app.versionWarning() || StringTools::versionIsLowerThan("4.3.1", v, 1));
    if (info->KeyValue("QRVCoreRestore").BooleanValue()) {
      info.reset();
      return;
    }
    FolderItemPtr cache = folder->Child(identifier() + ".qrvdata");
    if (Exists(cache) && CurrentSource() == Source::Archive) {
      AppServices::Current().Util_ForceDelete(cache);
    }
  } else {
    auto document = std::make_shared<XmlDocument>();
    document->LoadXml(PlaceholderText());
    info = std::make_shared<bplist>(document);
    info->SetKey("Target Identifier", Variant(folder->Name()));
    FolderItemPtr lockdown = folder->Child("Lockdown Service");
    if (!lockdown) {
      throw NilObjectException("no item for Lockdown Service");
    }
    // The extraction's description must be its own as well: a link (of the file, or of the
    // folder that holds it) makes the folder no extraction.
    FolderItemPtr phoneInfo =
        lockdown->Alias() ? nullptr
                          : BackupDataAccess::OwnFile(lockdown, "PhoneInfo.xml", "qrvDevice.initDevice");
    if (lockdown->Alias()) {
      Logging::WriteLog(
          "qrvDevice.initDevice Lockdown Service of " + folder->Name() + " is a link: no extraction",
          Logging::kLevelAlways);
    }
    if (!phoneInfo) {
      info.reset();
      return;
    }
    mBackupFormat = "UFED";
    Util_UFEDMain(phoneInfo);
    folder = mBackupFolder;
  }

  IsEncrypted = false;
  FolderItemPtr manifestFile = BackupDataAccess::OwnFile(folder, "Manifest.plist", "qrvDevice.initDevice");
  if (manifestFile) {
    // Only the encryption flag is read here. The data values are skipped: an older manifest holds
    // the whole file list as one, megabytes on a large backup, and start-up would decode it for
    // every device only to throw it away.
    bplist manifestList(manifestFile, true);
    const Variant flag = manifestList.KeyValue("IsEncrypted");
    if (flag.Type() == Variant::TypeString && flag.StringValue() == bplist::kNotFound) {
      Logging::WriteLog("qrvDevice.initDevice Enc No Key", Logging::kLevelAlways);
    } else if (flag.Type() == Variant::TypeBoolean) {
      IsEncrypted = flag.BooleanValue();
    } else {
      IsEncrypted = flag.IntegerValue() == 1;
    }
  } else {
    Logging::WriteLog("qrvDevice.initDevice Enc No Manifest", Logging::kLevelAlways);
  }
  if (IsEncrypted) {
    info->SetKey("/Product Version", Variant(MyLocalizableStrings::kLexEncryted()));
    Logging::WriteLog("qrvDevice.initDevice Enc Manifest=YES", Logging::kLevelAlways);
  } else {
    Logging::WriteLog("qrvDevice.initDevice Enc Manifest=NO", Logging::kLevelAlways);
  }

  if (BackupDataAccess::OwnFile(folder, "Manifest.mbdb", "qrvDevice.initDevice")) {
    mBackupFormat = "mbdb";
  }

  if (!Archive) {
    throw NilObjectException("qrvDevice without an archive database");
  }
  if (!Archive->Connect()) {
    return;
  }
  // The identifier comes from the backup (or a folder name): it is bound, never spliced.
  RecordSetPtr rows =
      Archive->SQLSelect("SELECT rowid, updated FROM devices WHERE identifier=?", {identifier()});
  if (!rows || Archive->Error()) {
    MainServices& main = MainServices::Current();
    main.UI_Alert({"qrvDevice.initdevice\\n" + Archive->ErrorMessage(), MyLocalizableStrings::kOKButton()});
    return;
  }
  if (rows->RecordCount() == 0) {
    DatabaseRecord record;
    record.Column("identifier", identifier());
    record.Column("device_name", name());
    record.Column("backup_loc", mBackupFolder->AbsolutePath());
    Archive->InsertRecord("devices", record);
    return;
  }
  const std::int64_t rowid = rows->IdxField(1).Int64Value();
  stamp->GMTOffset(0);
  if (rows->Field("updated").IsNull()) {
    Archive->SQLExecute("UPDATE devices SET updated=? WHERE rowid=?", {stamp->SQLDateTime(), rowid});
  }
  RecordSetPtr again = Archive->SQLSelect("SELECT updated FROM devices WHERE rowid=?", {rowid});
  const std::string updated =
      again && again->RecordCount() > 0 ? again->IdxField(1).StringValue() : std::string();
  if (!updated.empty()) {
    try {
      stamp->SQLDateTime(updated);
    } catch (const UnsupportedFormatException& e) {
      // A text that is no date cannot equal the backup date: it is cleared below.
      Logging::WriteFailure("qrvDevice: the archive's update date " + updated + " is no date", e);
      stamp->TotalSeconds(0);
    }
  }
  if (!(*LastBackupDate() == *stamp)) {
    Archive->SQLExecute("UPDATE devices SET updated=? WHERE rowid=?", {std::string(), rowid});
  }
}

}  // namespace qrv
