// The backup file record: reaching the bytes of the backed-up file.
#include <cstdint>
#include <exception>
#include <string>

#include "backup/index/BackupDataAccess.h"
#include "backup/index/HashThread.h"
#include "backup/index/QRVmdbackup.h"
#include "common/MainServices.h"
#include "common/StringTools.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

// The whole of a picture's bytes, for the decoder, which takes them in one block: a data file
// longer than any file of a backup read whole is refused before it is read.
std::string WholePicture(BinaryStream& stream) {
  const std::int64_t length = stream.Length();
  if (length > bplist::kMaxPlistFileBytes) {
    throw UnsupportedFormatException("a picture of " + std::to_string(length) +
                                     " bytes, more than is read whole: not read");
  }
  return stream.Read(length);
}

}  // namespace

FolderItemPtr QRVmdbackup::Datafile() {
  if (IsEncrypted || refused_) {
    return nullptr;
  }
  if (!mDatafile) {
    mDatafile = BackupDataAccess::MakeDatafile(
        origfile, name(), [this] { return Datastream(); }, Dataname());
    tempCopy_ = mDatafile != nullptr;
  }
  return mDatafile;
}

BinaryStreamPtr QRVmdbackup::Datastream() {
  if (IsEncrypted || refused_) {
    return nullptr;
  }
  if (ExternalData) {
    FolderItemPtr file = Datafile();
    return file && file->Exists() ? file->OpenAsBinaryFile(false) : nullptr;
  }
  BinaryStreamPtr data = BackupDataAccess::ReadDataValue(*this, "Data");
  return data ? data : private_mdbdata();
}

DatabasePtr QRVmdbackup::Database() {
  if (IsEncrypted || refused_) {
    return nullptr;
  }
  if (mDatabase) {
    if (mDatafile) {
      mDatafile->Locked(false);
    }
    if (!mDatabase->Connect()) {
      Logging::WriteLog("Couldnt connect to " + mDatabase->DatabaseName(), Logging::kLevelAlways);
    }
    return mDatabase;
  }
  Logging::WriteLog("QRVmdbackup.Database GET " + name(), Logging::kLevelAlways);
  DatabasePtr connection = BackupDataAccess::NewDatabase(Dataname());
  connection->DatabaseFile(Datafile());
  // A file of the user's backup is only ever read; a temporary copy is ours to write.
  connection->ReadOnly(!tempCopy_);
  if (!connection->Connect()) {
    Logging::WriteLog("Couldnt connect to " + Dataname(), Logging::kLevelAlways);
  }
  mDatabase = connection;
  return mDatabase;
}

DatabasePtr QRVmdbackup::Database1() {
  if (IsEncrypted || refused_) {
    return nullptr;
  }
  if (!mDatabase) {
    Logging::WriteLog("QRVmdbackup.Database GET " + name(), Logging::kLevelAlways);
    DatabasePtr copy = BackupDataAccess::NewDatabase(Dataname());
    switch (BackupDataAccess::CopyIntoMemory(Datafile(), *copy, Dataname())) {
      case BackupDataAccess::MemoryCopy::Copied:
        mDatabase = copy;
        break;
      case BackupDataAccess::MemoryCopy::NotADatabase:
        IsValid = false;
        break;
      case BackupDataAccess::MemoryCopy::Failed:
        break;
    }
    // The copy is in memory now, or never will be; the temporary file is not needed again (and
    // not re-made).
    Util_DeleteTempDataFile();
  }
  if (!mDatabase) {
    return nullptr;
  }
  if (!mDatabase->Connect()) {
    Logging::WriteLog("Couldnt connect to " + mDatabase->DatabaseName(), Logging::kLevelAlways);
  }
  return mDatabase;
}

std::string QRVmdbackup::hashOnDisk() {
  if (mHash.empty() && !hashRunning_ && !hashFailed_) {
    if (auto self = weak_from_this().lock()) {
      HashThread::Start(self);
    }
  }
  return mHash;
}

DeviceServicesPtr QRVmdbackup::device() {
  if (!deviceSet_) {
    mdevice = MainServices::Current().CurrentQRVDevice();
    deviceSet_ = true;
  }
  return mdevice.lock();
}

void QRVmdbackup::device(const DeviceServicesPtr& value) {
  mdevice = value;
  deviceSet_ = true;
}

std::string QRVmdbackup::Filesize() {
  if (!mFilesize.empty()) {
    return mFilesize;
  }
  try {
    DeviceServicesPtr owner = device();
    if (!owner) {
      throw NilObjectException("no device");
    }
    std::int64_t bytes = 0;
    if (owner->versionInt() < 30000) {
      BinaryStreamPtr stream = Datastream();
      if (!stream) {
        throw NilObjectException("no data");
      }
      bytes = stream->Length();
    } else {
      FolderItemPtr file = Datafile();
      if (!file) {
        throw NilObjectException("no data file");
      }
      bytes = file->Length();
    }
    std::string text;
    if (bytes < 1024) {
      text = std::to_string(bytes) + " B";
    } else {
      const std::int64_t kilobytes = bytes / 1024;
      if (kilobytes < 1024) {
        text = Format(static_cast<double>(kilobytes) + 0.5, "0") + "K";
      } else {
        text = Format(static_cast<double>(kilobytes) / 1024.0, "0.0") + "M";
      }
    }
    mFilesize = text;
    return mFilesize;
  } catch (const std::exception& e) {
    Logging::WriteFailure("QRVmdbackup.filesize could not size " + name(), e);
    return {};
  }
}

std::shared_ptr<Picture> QRVmdbackup::thumb() {
  AppServices& app = AppServices::Current();
  try {
    DeviceServicesPtr owner = device();
    if (!owner) {
      throw NilObjectException("no device");
    }
    // Path first: a hashed data file opened without a path text learns its path (and with it
    // its Dataname) from the index.
    const std::int32_t version = owner->versionInt();
    const std::string path = version < 50000 ? Path() : std::string();
    const std::string dataname = Dataname();
    const std::string extension = StringTools::fileextension(dataname);
    std::string folder;
    if (version < 50000) {
      const std::string domain = Domain();
      // A record opened by its file-tree key holds that key as its path; the folder part wants
      // the path inside the domain.
      std::string inside = path;
      const std::string keyPrefix = "/Files/" + Replace(domain, "-", "/") + "/";
      if (inside.starts_with(keyPrefix)) {
        inside = inside.substr(keyPrefix.size());
      }
      if (version < 30000) {
        folder = "Files/" + domain + "/" + CIReplace(inside, dataname, "");
      } else if (version < 40000) {
        folder = "Files/" + domain + "/" + CIReplace(inside, dataname, ".MISC/");
      } else {
        // Formed as the other bands form it, then moved to where these versions keep photos.
        folder = Replace("Files/" + domain + "/" + CIReplace(inside, dataname, ""), "/DCIM/", "/PhotoData/");
      }
    }
    const std::string upper = Uppercase(extension);
    std::string key;
    if (upper == ".THM") {
      BinaryStreamPtr own = Datastream();
      std::shared_ptr<Picture> picture = own ? app.ReadPicture(WholePicture(*own)) : nullptr;
      return picture ? picture : app.badpng();
    }
    if (upper == ".JPG" || upper == ".PNG" || upper == ".TIF") {
      key = folder + CIReplace(dataname, extension, ".THM");
    } else if (upper == ".MOV") {
      key = folder + CIReplace(dataname, extension, ".JPG");
    } else {
      return app.badpng();  // no companion picture for other files
    }
    QRVmdbackupPtr companion = owner->mdbackup(key);
    if (companion && companion->IsValid) {
      BinaryStreamPtr data = companion->Datastream();
      std::shared_ptr<Picture> picture = data ? app.ReadPicture(WholePicture(*data)) : nullptr;
      if (picture) {
        return picture;
      }
    }
    return app.badpng();
  } catch (const std::exception& e) {
    Logging::WriteFailure("QRVmdbackup.thumb could not make the picture of " + name(), e);
    return app.badpng();
  }
}

}  // namespace qrv
