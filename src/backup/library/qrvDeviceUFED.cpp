// UFED folder extractions: one alias record per extracted file in a temporary backup folder, and
// the device's identity from "PhoneInfo.xml".
#include "backup/index/BackupDataAccess.h"
#include "backup/library/qrvDevice.h"
#include "common/StringTools.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/files/TextOutputStream.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv {

void qrvDevice::Util_UFEDMain(const FolderItemPtr& phoneInfo) {
  FolderItemPtr temp = AppServices::Current().TempFolder();
  if (!temp) {
    throw NilObjectException("no temporary folder");
  }
  // The count of items names the folder; a name already taken (items deleted in between) is not
  // reused, so no two imports ever share their records.
  int number = temp->Count();
  FolderItemPtr destination = temp->Child("ufed_" + std::to_string(number));
  while (destination && destination->Exists()) {
    ++number;
    destination = temp->Child("ufed_" + std::to_string(number));
  }
  if (!destination || !destination->CreateAsFolder()) {
    throw IOException("cannot make the folder for the UFED records");
  }
  FolderItemPtr extraction = mBackupFolder;
  mBackupFolder = extraction->Child("Backup Service");
  Util_UFEDprocessFolderitem(mBackupFolder, destination);
  mBackupFolder = destination;
  Util_ConvertUFEDPhoneInfo(phoneInfo);
}

void qrvDevice::Util_UFEDprocessFolderitem(const FolderItemPtr& item, const FolderItemPtr& destination) {
  if (!item || !destination) {
    throw NilObjectException("UFED item or destination missing");
  }
  const std::string prefix = mBackupFolder ? mBackupFolder->URLPath() : std::string();
  if (item->Directory()) {
    // A link to a folder is not walked: it may lead back up the tree (a walk without end) or out
    // of the extraction. That holds for "Backup Service" itself, which could name any folder of
    // the user's.
    if (item->Alias()) {
      Logging::WriteLog("qrvDevice.Util_UFEDprocessFolderitem skips the folder link " + item->AbsolutePath(),
                        Logging::kLevelAlways);
      return;
    }
    const int count = item->Count();
    for (int i = 1; i <= count; ++i) {
      Util_UFEDprocessFolderitem(item->Item(i), destination);
      Application::YieldToNextThread();
    }
    return;
  }
  if (CIEquals(item->Name(), ".DS_store")) {
    return;
  }
  // Only regular files of the extraction itself, no links: a link may lead into another backup or
  // extraction, or to a file of the user's, and a pipe or device has nothing to show.
  if (!BackupDataAccess::IsOwnFile(item)) {
    Logging::WriteLog("qrvDevice.Util_UFEDprocessFolderitem skips " + item->AbsolutePath() +
                          ": no regular file of the extraction",
                      Logging::kLevelAlways);
    return;
  }
  const std::string relative = Replace(item->URLPath(), prefix, "");
  // One record per file of the extraction: its keys are traces, not what the user did.
  bplist record;
  record.SetKey("Path", Variant(relative), Logging::kLevelDetail);
  record.SetKey("QRVmdalias", Variant(item->AbsolutePath()), Logging::kLevelDetail);
  // Where the target must still lie when the record is read.
  record.SetKey("QRVmdaliasRoot", Variant(mBackupFolder ? mBackupFolder->AbsolutePath() : std::string()),
                Logging::kLevelDetail);
  // The extraction is the home directory of the device: the file tree lists it under that
  // domain, and the database map finds the databases there.
  record.SetKey("Domain", Variant("HomeDomain"), Logging::kLevelDetail);
  const std::string name = StringTools::asHash(relative) + ".mdalias";
  FolderItemPtr file = destination->Child(name);
  if (!file) {
    throw NilObjectException("no name for a UFED record");
  }
  record.origfile = file;
  TextOutputStreamPtr out = file->CreateTextFile();
  if (!out) {
    throw IOException("cannot write " + name);
  }
  out->Write(record.AsXML());
  out->Close();
}

void qrvDevice::Util_ConvertUFEDPhoneInfo(const FolderItemPtr& phoneInfo) {
  bplist description(phoneInfo, false);
  info->origfile = mBackupFolder->Child("info.plist");
  info->SetKey("Target Identifier", description.KeyValue("/Value/UniqueDeviceID"));
  info->SetKey("Last Backup Date", Variant(phoneInfo->ModificationDate()));
  info->SetKey("Product Type", description.KeyValue("/Value/ProductType"));
  info->SetKey("Product Version", description.KeyValue("/Value/ProductVersion"));
  info->SetKey("ICCID", description.KeyValue("/Value/IntegratedCircuitCardIdentity"));
  info->SetKey("IMEI", description.KeyValue("/Value/InternationalMobileEquipmentIdentity"));
  info->SetKey("Device Name", description.KeyValue("/Value/DeviceName"));
  info->SetKey("Display Name", Variant(description.KeyValue("/Value/DeviceName").StringValue() + " (UFED)"));
}

}  // namespace qrv
