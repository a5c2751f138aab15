// The device record: constructors, identity, version, address book and readiness.
#include "backup/library/qrvDevice.h"

#include <utility>

#include "backup/index/BackupDataAccess.h"
#include "backup/library/LibraryLog.h"
#include "backup/library/QRVData.h"
#include "backup/library/Source.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

bool IsMissing(const Variant& value) {
  return value.IsNull() || (value.Type() == Variant::TypeString && value.StringValue() == bplist::kNotFound);
}

const bplist& Require(const std::shared_ptr<bplist>& list) {
  if (!list || !list->xmlplist) {
    throw NilObjectException("device without information list");
  }
  return *list;
}

}  // namespace

qrvDevice::qrvDevice() {
  Logging::WriteLog("qrvDevice.Constructor(null)", Logging::kLevelAlways);
  IsEncrypted = true;
  info = std::make_shared<bplist>();
  mFiletree = std::make_shared<bplist>();
  mDatabases = std::make_unique<Dictionary>();
}

qrvDevice::qrvDevice(const FolderItemPtr& folder, DatabasePtr archive) {
  if (!folder) {
    throw NilObjectException("qrvDevice without a folder");
  }
  Logging::WriteLog(std::string(LibraryLog::kDevicePrefix) + folder->Name(), Logging::kLevelAlways);
  IsEncrypted = true;
  Archive = std::move(archive);
  mBackupFolder = folder;
  initdevice(folder);
}

std::string qrvDevice::identifier() {
  if (mIdentifier.empty()) {
    Logging::WriteLog("QRVdevice.identifier GET", Logging::kLevelTrace);
    const Variant value = Require(info).KeyValue("/Target Identifier");
    if (IsMissing(value)) {
      mIdentifier = std::string(bplist::kNotFound) + Str(LastBackupDate()->TotalSeconds());
    } else {
      mIdentifier = value.StringValue();
    }
  }
  return mIdentifier;
}

std::string qrvDevice::name() {
  Variant value = Require(info).KeyValue("/Display Name");
  // Moved out, not copied: a backup's name can be megabytes.
  return IsMissing(value) ? MyLocalizableStrings::kLexUntitled() : std::move(value).StringValue();
}

void qrvDevice::name(const std::string& value) { WriteInfoKeys({{"/Display Name", Variant(value)}}); }

void qrvDevice::WriteInfoKeys(const std::vector<std::pair<std::string, Variant>>& keys) {
  Require(info);
  if (!info->origfile) {
    throw NilObjectException("information list not read from a file");
  }
  if (!info->origfile->Exists()) {
    // A list that was never written (a UFED import's) is all there is: it is saved as it is held.
    for (const auto& [key, value] : keys) {
      info->SetKey(key, value);
    }
    info->Save();
    if (info->Error != 0) {
      throw IOException("cannot save " + info->origfile->AbsolutePath() + ": " + info->errormsg);
    }
    return;
  }
  // The list in memory lacks the file's data values and holds changes meant for memory only (the
  // version of an encrypted backup, a re-filing key): it never replaces the file. A file that no
  // longer reads, or that is no file of the backup's own (a link), is left as it is.
  if (!BackupDataAccess::IsOwnFile(info->origfile)) {
    throw UnsupportedFormatException("cannot save into " + info->origfile->AbsolutePath() +
                                     ": no file of the backup");
  }
  bplist whole(info->origfile, false);
  if (!whole.xmlplist) {
    const std::string path = info->origfile->AbsolutePath();
    Logging::WriteLog("qrvDevice.WriteInfoKeys " + path + " does not read; nothing saved",
                      Logging::kLevelAlways);
    throw UnsupportedFormatException("cannot save into " + path +
                                     ": the file does not read as a property list");
  }
  for (const auto& [key, value] : keys) {
    whole.SetKey(key, value);
  }
  whole.Save();
  if (whole.Error != 0) {
    throw IOException("cannot save " + info->origfile->AbsolutePath() + ": " + whole.errormsg);
  }
  for (const auto& [key, value] : keys) {
    info->SetKey(key, value);
  }
}

DatePtr qrvDevice::LastBackupDate() {
  const Variant value = Require(info).KeyValue("/Last Backup Date");
  DatePtr date = value.Type() == Variant::TypeDate ? value.DateValue() : nullptr;
  if (!date) {
    return std::make_shared<Date>();
  }
  // The local clock's reading at that instant, with the daylight-saving time in force then: a
  // summer backup read in winter shows its own summer time, not an hour early.
  auto local = std::make_shared<Date>(*date);
  local->GMTOffset(Date::GMTOffsetAt(date->UnixSeconds()));
  return local;
}

std::string qrvDevice::identifierdate(const DatePtr& date) {
  if (!date) {
    throw NilObjectException("identifierdate of nil");
  }
  std::string text = date->SQLDateTime();
  text = ReplaceAll(text, "-", "");
  text = ReplaceAll(text, ":", "");
  return Replace(text, " ", "-");
}

std::string qrvDevice::versionStr() {
  const Variant value = Require(info).KeyValue("/Product Version");
  return IsMissing(value) ? MyLocalizableStrings::kNotFound() : value.StringValue();
}

std::int32_t qrvDevice::versionInt() {
  const Variant value = Require(info).KeyValue("/Product Version");
  const std::string v = value.StringValue();
  std::string digits;
  for (const std::string& field : Split(v, ".")) {
    const double number = Val(field);
    const auto whole = static_cast<long long>(number);
    std::string part = std::to_string(whole < 0 ? -whole : whole);
    if (part.size() < 2) {
      part = "0" + part;
    }
    digits += part;
  }
  if (digits.size() == 4) {
    digits += "00";
  }
  if (IsMissing(value)) {
    digits = "000000";
  }
  const double number = Val(digits);
  if (number > 2147483647.0) {
    return 2147483647;
  }
  return static_cast<std::int32_t>(number);
}

std::shared_ptr<bplist> qrvDevice::pro_info() const {
  const bplist& list = Require(info);
  return std::make_shared<bplist>(list.xmlplist);
}

std::shared_ptr<QRVAddressBook> qrvDevice::lab() {
  if (!mLAB) {
    DatabasePtr db = Database(MyLocalizableStrings::kContactsCategory());
    auto book = std::dynamic_pointer_cast<QRVAddressBook>(db);
    if (!book) {
      book = std::make_shared<QRVAddressBook>();
      book->DatabaseName("Dummy");
    }
    book->Owner = Self();
    mLAB = book;
  }
  return mLAB;
}

void qrvDevice::status(std::int32_t percent) { MainServices::Current().UI_BarStatus(Variant(percent)); }

bool qrvDevice::Displayable() {
  if (CurrentSource() == Source::Archive) {
    mDisplayable = wasArchived;
  }
  if (!mDisplayable) {
    std::shared_ptr<QRVData> data = AppServices::Current().myQrvData();
    if (!data) {
      throw NilObjectException("no device collection");
    }
    // The run ends the wait whether or not it made the device ready.
    std::shared_ptr<Thread> run = data->MakeArchive(Self(), true);
    while (!mDisplayable && run && run->State() != ThreadState::NotRunning) {
      Application::DoEvents(-1);
      Application::YieldToNextThread();
    }
  }
  return mDisplayable;
}

FolderItemPtr qrvDevice::Child(const std::string&) const { return nullptr; }

}  // namespace qrv
