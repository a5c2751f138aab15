#include "backup/index/QRVmanifest.h"

#include <exception>

#include "backup/index/BackupDataAccess.h"
#include "common/SHA1_Support.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/text/Strings.h"

namespace qrv {

QRVmanifest::QRVmanifest(const FolderItemPtr& file) : bplist(file, true) {
  try {
    Logging::WriteLog("QRVmanifest.Constructor(" + (file ? file->Name() : std::string()) + ")",
                      Logging::kLevelAlways);
    if (!xmlplist) {
      return;
    }
    const Variant encrypted = KeyValue("IsEncrypted");
    if (!(encrypted.Type() == Variant::TypeString && encrypted.StringValue() == kNotFound)) {
      IsEncrypted = encrypted.BooleanValue();
    }
    // A binary manifest was read with its data skipped: its "Data" is read from the file now,
    // so binary and XML manifests both give their inner list.
    BinaryStreamPtr data = BackupDataAccess::ReadDataValue(*this, "Data");
    if (data) {
      auto list = std::make_shared<bplist>(data);
      if (BackupDataAccess::HasDocument(*list)) {
        inner = list;
      }
    }
  } catch (const std::exception& e) {
    Logging::WriteFailure(
        "!EXCEPTION QRVmanifest.Constructor > " + (file ? file->AbsolutePath() : std::string()), e);
  }
}

QRVmanifest::~QRVmanifest() {
  try {
    Util_DeleteTempDataFile();
  } catch (...) {
    // A destructor reports nothing.
  }
}

std::string QRVmanifest::hashFor(const std::string& recordName) const {
  if (!inner) {
    return {};
  }
  const std::string stem = NthField(recordName, ".", 1);
  const Variant value = inner->KeyValue("Files/" + stem + "/DataHash");
  if (auto stream = value.As<BinaryStream>()) {
    stream->Position(0);
    return SHA1_Support::Hexify(stream->Read(stream->Length()), false);
  }
  return value.StringValue();
}

std::string QRVmanifest::name() const { return origfile ? origfile->Name() : std::string(); }

std::string QRVmanifest::Dataname() const {
  if (IsEncrypted) {
    return {};
  }
  return BackupDataAccess::LastField(KeyValue("Path").StringValue());
}

BinaryStreamPtr QRVmanifest::Datastream() {
  if (IsEncrypted) {
    return nullptr;
  }
  BinaryStreamPtr data = BackupDataAccess::ReadDataValue(*this, "Data");
  return data ? data : private_mdbdata();
}

FolderItemPtr QRVmanifest::Datafile() {
  if (IsEncrypted) {
    return nullptr;
  }
  if (!mDatafile) {
    mDatafile = BackupDataAccess::MakeDatafile(
        origfile, name(), [this] { return Datastream(); }, Dataname());
  }
  return mDatafile;
}

DatabasePtr QRVmanifest::Database() {
  if (IsEncrypted) {
    return nullptr;
  }
  if (!mDatabase) {
    Logging::WriteLog("QRVmdbackup.Database GET " + name(), Logging::kLevelAlways);
    DatabasePtr copy = BackupDataAccess::NewDatabase(Dataname());
    const BackupDataAccess::MemoryCopy outcome =
        BackupDataAccess::CopyIntoMemory(Datafile(), *copy, Dataname());
    // The copy is in memory now, or never will be; the temporary file is not needed again.
    Util_DeleteTempDataFile();
    if (outcome == BackupDataAccess::MemoryCopy::Failed) {
      return nullptr;
    }
    // Data that is no database gives the new, empty database (logged by the copy): callers of
    // the manifest look its tables up and find none, where a record's twin gives none.
    mDatabase = copy;
  }
  if (!mDatabase->Connect()) {
    mDatabase.reset();
    // The line names the file, so that the log says which of a device's databases failed.
    Logging::WriteLog(
        "QRVmdbackup.Database GET Error: Could Not Connect: " + (Dataname().empty() ? name() : Dataname()),
        Logging::kLevelAlways);
    return nullptr;
  }
  return mDatabase;
}

void QRVmanifest::Export(const FolderItemPtr& target) {
  BackupDataAccess::CopyDataTo(Datafile(), Dataname(), target);
}

void QRVmanifest::Util_DeleteTempDataFile() {
  if (mDatafile && mDatafile->Exists()) {
    AppServices::Current().Util_ForceDelete(mDatafile);
    mDatafile.reset();
  }
}

}  // namespace qrv
