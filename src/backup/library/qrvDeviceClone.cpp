// The selective clone: a new backup folder in the backup root holding the marked files of one
// backup, and the writer of single records in the older record forms.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "backup/library/qrvDevice.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/QuotedText.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNodeList.h"

namespace qrv {

namespace {

// The data file of a record that belongs in a clone: one that lies in the backup folder beside
// the record. A temporary extract of an inline record, or the target of an alias record, is not
// a file of the backup.
FolderItemPtr DataFileInBackup(QRVmdbackup& record, const FolderItemPtr& backupFolder,
                               const FolderItemPtr& item) {
  FolderItemPtr data = record.Datafile();
  if (!Exists(data) || data->AbsolutePath() == item->AbsolutePath()) {
    return nullptr;
  }
  FolderItemPtr parent = data->Parent();
  return parent && parent->AbsolutePath() == backupFolder->AbsolutePath() ? data : nullptr;
}

// Copies one file of the backup into the clone, or raises: a clone that lacks a file its manifest
// lists must not be kept. Only regular files are copied; a link would be copied as a link.
void CopyIntoClone(const FolderItemPtr& file, const FolderItemPtr& clone) {
  if (file->Alias() || !file->Exists() || file->Directory()) {
    throw IOException("no regular file: " + file->AbsolutePath());
  }
  if (!file->CopyFileTo(clone)) {
    throw IOException("cannot copy " + file->Name() + " (error " + std::to_string(file->LastErrorCode()) +
                      ")");
  }
}

// One marked file as the first pass found it: what the second pass copies, or why it leaves the
// file out. The record is read once: a second reading would cost as much again for every file,
// and an inline record's data would be extracted twice.
struct MarkedFile {
  enum class Skip { None, Missing, Link, Encrypted };
  std::string hashed;      // the element's text: the record file's name
  FolderItemPtr item;      // the record file in the backup
  Skip skip = Skip::None;  // why it is not copied
  bool refused = false;    // its data file is no regular file of the backup
  FolderItemPtr data;      // its data file in the backup, when it has one there
};

// Reads the record of one marked file and adds the bytes the clone will copy for it (record and
// data file) to `total`. A link is not read: what it leads to is no file of this backup.
MarkedFile ReadMarkedFile(const std::string& hashed, const FolderItemPtr& backupFolder, std::int64_t& total) {
  MarkedFile file;
  file.hashed = hashed;
  file.item = backupFolder->Child(hashed);
  if (!Exists(file.item)) {
    file.skip = MarkedFile::Skip::Missing;
    return file;
  }
  if (file.item->Alias()) {
    file.skip = MarkedFile::Skip::Link;
    return file;
  }
  QRVmdbackup record(file.item, std::string());
  total += file.item->Length();
  if (record.IsEncrypted) {
    file.skip = MarkedFile::Skip::Encrypted;
    return file;
  }
  file.refused = record.DataRefused();
  file.data = DataFileInBackup(record, backupFolder, file.item);
  if (file.data) {
    total += file.data->Length();
  }
  return file;
}

}  // namespace

void qrvDevice::selectiveClone() {
  auto now = std::make_shared<Date>();
  now->GMTOffset(0);
  const std::string stamp = identifierdate(now);
  const std::string id = identifier();
  const std::string cloneName = name() + " CR [" + stamp + "]";
  MainServices& main = MainServices::Current();
  main.UI_BarStatus(Variant(std::string()));
  const std::unique_ptr<MainServices::Work> work = main.StartWork();
  // Esc on the cover, or a quit, stops the clone between two files: nothing of it is kept.
  const auto next = [&work](long long done, long long total) {
    if (!work->Tick(done, total)) throw StopException("the clone was stopped");
  };
  main.UI_Alert({MyLocalizableStrings::kCoreRestoreCreatePrompt() + " '" + QuotedText::Mark(cloneName) + "'",
                 MyLocalizableStrings::kCancelButton(), MyLocalizableStrings::kOKButton()});
  if (main.UI_AlertResult() == MyLocalizableStrings::kCancelButton()) {
    return;
  }
  main.UI_BarStatus(Variant(0));
  main.UI_ProgressBarShow(true);

  FolderItemPtr root = AppServices::Current().mobilesyncfolder();
  const std::string folderName = id + "-CR-" + stamp;
  FolderItemPtr clone = root ? root->Child(folderName) : nullptr;
  // The clone is built under a name the sync software does not take for a backup, and takes its
  // own name only once every file is in it: a clone cut short must never be restored.
  FolderItemPtr building = root ? root->Child("." + folderName + ".partial") : nullptr;
  if (!clone || !building || !mBackupFolder || !info || !info->origfile) {
    throw NilObjectException("nothing to clone into or from");
  }

  bplist cloneInfo(info->origfile, false);
  if (!cloneInfo.xmlplist) {
    throw UnsupportedFormatException("Info.plist does not read");
  }
  if (building->Exists()) {
    AppServices::Current().Util_ForceDelete(building);  // left by a run that was cut short
  }
  if (!building->CreateAsFolder()) {
    throw IOException("cannot make " + building->AbsolutePath());
  }
  try {
    cloneInfo.origfile = building->Child("Info.plist");
    cloneInfo.SetKey("/Display Name", Variant(cloneName));
    cloneInfo.SetKey("/Target Identifier", Variant(id + "-" + stamp));
    cloneInfo.SetKey("/Unique Identifier", Variant(id + "-" + stamp));
    cloneInfo.SetKey("/Last Backup Date", Variant(std::make_shared<Date>(*now)));
    cloneInfo.SetKey("/QRVCoreRestore", Variant(true));
    const auto major = static_cast<long long>(Val(cloneInfo.KeyValue("/Product Version").StringValue()));
    if (major == 1 || major == 2) {
      cloneInfo.SetKey("/Build Version", Variant("1A543a"));
      cloneInfo.SetKey("/Product Version", Variant("1.0"));
    } else if (major == 3 || major == 4) {
      cloneInfo.SetKey("/Build Version", Variant("7A347"));
      cloneInfo.SetKey("/Product Version", Variant("3.0"));
    }

    FolderItemPtr manifestFile =
        manifest && manifest->origfile ? manifest->origfile : mBackupFolder->Child("Manifest.plist");
    for (const FolderItemPtr& index :
         {manifestFile, mBackupFolder->Child("Manifest.mbdb"), mBackupFolder->Child("Manifest.mbdx"),
          mBackupFolder->Child("Status.plist")}) {
      if (Exists(index)) {
        CopyIntoClone(index, building);
      }
    }

    std::shared_ptr<bplist> tree = filetree();
    if (!tree || !tree->xmlplist) {
      throw NilObjectException("no file tree");
    }
    XmlNodeListPtr marked = tree->DoXQL(tree->xmlplist->DocumentElement(), "//string[@restore='Y']");
    const int n = marked ? marked->Length() : 0;
    main.UI_BarStatus(Variant(0));

    std::int64_t total = 0;
    std::vector<MarkedFile> files;
    files.reserve(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
      files.push_back(ReadMarkedFile(marked->Item(j)->Value(), mBackupFolder, total));
      if (files.back().skip == MarkedFile::Skip::Missing) {
        continue;
      }
      main.UI_BarStatus(Variant(Format(static_cast<double>(total), "0")));
      next(j, n);
    }

    for (int j = 0; j < n; ++j) {
      const MarkedFile& file = files[static_cast<std::size_t>(j)];
      switch (file.skip) {
        case MarkedFile::Skip::Missing:
          Logging::WriteLog("qrvDevice.selectiveClone skipped missing " + file.hashed, Logging::kLevelAlways);
          continue;
        case MarkedFile::Skip::Link:
          // A clone holds files, never links: what a link leads to is no file of this backup.
          Logging::WriteLog("qrvDevice.selectiveClone skipped the link " + file.hashed,
                            Logging::kLevelAlways);
          continue;
        case MarkedFile::Skip::Encrypted:
          Logging::WriteLog("qrvDevice.selectiveClone skipped encrypted " + file.hashed,
                            Logging::kLevelAlways);
          continue;
        case MarkedFile::Skip::None:
          break;
      }
      if (file.refused) {
        // Its bytes lie in a file the backup may not hold (a link, a pipe, a folder): a clone
        // with the record but not its data would be restored as a file that is not there.
        throw IOException("the data file of " + file.hashed + " is no regular file of the backup");
      }
      CopyIntoClone(file.item, building);
      if (file.data) {
        CopyIntoClone(file.data, building);
      }
      main.UI_BarStatus(Variant(n > 1 ? static_cast<double>(j) / (n - 1) * 100.0 : 100.0));
      next(j, n);
    }
    main.UI_BarStatus(Variant(0));

    // The information list last: a folder left by a run that was cut short is no backup.
    cloneInfo.Save();
    if (cloneInfo.Error != 0) {
      throw IOException(cloneInfo.errormsg);
    }
    if (clone->Exists()) {
      AppServices::Current().Util_ForceDelete(clone);
    }
    if (!building->Name(folderName)) {
      throw IOException("cannot rename " + building->AbsolutePath() + " to " + folderName);
    }

    if (tree->origfile) {
      tree->Save(tree->origfile, false);
    }
  } catch (const StopException& e) {
    // The person's own choice: nothing kept, nothing to tell.
    Logging::WriteFailure("qrvDevice.selectiveClone stopped, nothing kept of " + folderName, e);
    if (building->Exists()) {
      AppServices::Current().Util_ForceDelete(building);
    }
    main.UI_BarStatus(Variant(0));
    return;
  } catch (const std::exception& e) {
    Logging::WriteFailure("qrvDevice.selectiveClone failed, nothing kept of " + folderName, e);
    if (building->Exists()) {
      AppServices::Current().Util_ForceDelete(building);
    }
    main.UI_BarStatus(Variant(0));
    main.UI_Alert({std::string("CoreRestore\\nThe custom backup could not be written: ") + e.what(),
                   MyLocalizableStrings::kOKButton()});
    throw;
  }
  main.UI_Alert({MyLocalizableStrings::kCoreRestoreWarning(), MyLocalizableStrings::kCancelButton(),
                 MyLocalizableStrings::kOKButton()});
  if (main.UI_AlertResult() == MyLocalizableStrings::kOKButton()) {
    FolderItemPtr parent = root->Parent();
    if (parent) {
      main.Reveal(parent->AbsolutePath());
    }
  }
}

void qrvDevice::Util_AppendBackupFile(const std::string& path, const std::string& domain,
                                      const BinaryStreamPtr& data, bool overwrite) {
  if (!mBackupFolder || !data) {
    throw NilObjectException("no backup folder or data");
  }
  bplist record;
  FolderItemPtr recordFile;
  FolderItemPtr dataFile;
  if (domain.empty()) {
    record.SetKey("Data", Variant(data));
    record.SetKey("Greylist", Variant(false));
    record.SetKey("Path", Variant(path));
    record.SetKey("Version", Variant("1.0"));
    recordFile = mBackupFolder->Child(StringTools::asHash(path) + ".mdbackup");
  } else {
    const std::string stem = StringTools::asHash(domain + "-" + path);
    dataFile = mBackupFolder->Child(stem + ".mddata");
    bplist metadata;
    metadata.SetKey("Domain", Variant(domain));
    metadata.SetKey("Greylist", Variant(false));
    metadata.SetKey("Path", Variant(path));
    metadata.SetKey("Version", Variant("3.0"));
    BinaryStreamPtr packed = metadata.AsBinary();
    packed->Position(0);
    record.SetKey("AuthVersion", Variant("1.0"));
    record.SetKey("IsEncrypted", Variant(false));
    record.SetKey("Metadata", Variant(packed));
    record.SetKey("StorageVersion", Variant("1.0"));
    record.SetKey("Version", Variant("3.0"));
    recordFile = mBackupFolder->Child(stem + ".mdinfo");
  }
  if (!recordFile) {
    throw NilObjectException("no record name");
  }
  if (dataFile && (!dataFile->Exists() || overwrite)) {
    BinaryStreamPtr out = dataFile->CreateBinaryFile();
    if (!out) {
      throw IOException("cannot write " + dataFile->Name());
    }
    data->Position(0);
    out->Write(data->Read(data->Length()));
    out->Close();
  }
  if (!recordFile->Exists() || overwrite) {
    record.Save(recordFile, true);
    if (std::shared_ptr<bplist> tree = filetree()) {
      tree->SetKey(path, Variant(recordFile->Name()));
    }
  }
}

}  // namespace qrv
