// The file-tree builder: its run, the quick pass and the scan of per-file records.
#include "backup/index/ListFileTree.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "backup/index/MbdbIndex.h"
#include "backup/index/QRVmanifest.h"
#include "backup/index/QRVmdbackup.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"
#include "plist/bplist.h"

namespace qrv {

const char* const ListFileTree::kKnownDatabases =
    "134fd696b9430374b5af2e0f5a610e05aefc4cc5\n"
    "134fd696b9430374b5af2e0f5a610e05aefc4cc5.mdinfo\n"
    "//SMSD\n"
    "0b1fe6f87c054ebb6d00cfafb6bacd343a7f6fa1.mdbackup\n"
    "3d0d7e5fb2ce288813306e4d4636395e047a3d28.mdbackup\n"
    "3d0d7e5fb2ce288813306e4d4636395e047a3d28.mdinfo\n"
    "3d0d7e5fb2ce288813306e4d4636395e047a3d28\n"
    "//CALH\n"
    "a49bfab36504be1bf563c1d1813b05efd6076717.mdbackup\n"
    "ff1324e6b949111b2fb449ecddb50c89c3699a78.mdbackup\n"
    "ff1324e6b949111b2fb449ecddb50c89c3699a78.mdinfo\n"
    "2b2b0084a1bc3a5ac8c27afdf14afb42c61a19ca\n"
    "//NOTE\n"
    "5351def6e662f3d6d03bb2d98e19779a524d9b2a.mdbackup\n"
    "740b7eaf93d6ea5d305e88bb349c8e9643f48c3b.mdbackup\n"
    "740b7eaf93d6ea5d305e88bb349c8e9643f48c3b.mdinfo\n"
    "ca3bc056d4da0bbf88b5fb3be254f3b7147e639c\n"
    "//ADBK\n"
    "adb8c77534444e97c31ff15924d50f3ed1fbd3b1.mdbackup\n"
    "31bb7ba8914766d4ba40d6dfb6113c8b614be442.mdbackup\n"
    "31bb7ba8914766d4ba40d6dfb6113c8b614be442.mdinfo\n"
    "31bb7ba8914766d4ba40d6dfb6113c8b614be442\n"
    "//ABIM\n"
    "ea0f2402c60cf95f64746397c13c0c8a1b80f080.mdbackup\n"
    "cd6702cea29fe89cf280a76794405adb17f9a0ee.mdbackup\n"
    "cd6702cea29fe89cf280a76794405adb17f9a0ee.mdinfo\n"
    "cd6702cea29fe89cf280a76794405adb17f9a0ee\n"
    "//CALD\n"
    "14ee8cdc3e6e0220399ff210246e1c92b7df89a0.mdbackup\n"
    "2041457d5fe04d39d0ab481178355df6781e6858.mdbackup\n"
    "2041457d5fe04d39d0ab481178355df6781e6858.mdinfo\n"
    "2041457d5fe04d39d0ab481178355df6781e6858\n"
    "\n\n\n\n\n";

namespace {

// Whatever way the run ends (a failure, or the thread being killed while it waits), the thread
// reports itself finished and leaves the registry, so every wait for it ends.
class RunGuard {
public:
  RunGuard(ListFileTree& thread, int id) : thread_(thread), id_(id) {}
  ~RunGuard() {
    thread_.status = 100;
    Dictionary& registry = AppServices::Current().backgrounders();
    if (registry.HasKey(Variant(id_))) {
      registry.Remove(Variant(id_));
    }
  }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

private:
  ListFileTree& thread_;
  int id_;
};

}  // namespace

void ListFileTree::Event_Run() {
  const auto start = std::chrono::steady_clock::now();
  std::string identifier;
  std::string deviceName;
  {
    RunGuard guard(*this, ThreadID());
    try {
      if (!Caller) {
        throw NilObjectException("no device");
      }
      identifier = Caller->identifier();
      const std::string job = "ListFileTree.Run " + identifier;
      Logging::WriteLog(job, 0);
      AppServices::Current().backgrounders().Value(Variant(ThreadID()), Variant(job));
      deviceName = Caller->name();
      FolderItemPtr folder = Caller->BackupFolder();
      if (folder && folder->Exists()) {
        filetree = std::make_shared<bplist>();
        make_minitree();
        if (!AppServices::Current().SafeMode() && !inSafemode) {
          const std::string format = Caller->backup_format();
          if (format == "MobileSync" || format == "UFED") {
            ScanMDBackups();
          } else if (format == "mbdb") {
            ScanMBDB();
          }
          filetree->SetKey("/Minitree", Variant(false));
        }
      } else {
        // Reported in the window, without a modal box that would stop this thread's starter.
        MainServices::Current().UI_Alert({"Error initializing ListTree thread"});
      }
    } catch (const std::exception&) {
      Logging::WriteLog("! EXCEPTION ListFileTree.Run" + identifier, 3);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Logging::WriteLog(
      "ListFileTree.Run for " + deviceName + " finished " + Format(seconds, "0.00") + "s elapsed", 3);
}

void ListFileTree::make_minitree() {
  try {
    const std::vector<std::string> lines = Split(ReplaceLineEndings(kKnownDatabases, "\n"), "\n");
    Caller->TreeFileCount = 0;  // the device keeps the count of its last build: this one starts anew
    PutDeviceKeys();
    filetree->SetKey("/Minitree", Variant(true));
    FolderItemPtr folder = Caller->BackupFolder();
    for (const std::string& line : lines) {
      // Group tags and blank lines name no file.
      if (line.empty() || line.starts_with("//")) {
        continue;
      }
      FolderItemPtr child = folder->Child(line);
      if (child && child->Exists()) {
        ProcessMDBackup(child);
      }
      Application::YieldToNextThread();
    }
  } catch (const std::exception&) {
    Logging::WriteLog("! Exception ListFileTree.make_minitree", 3);
  }
}

void ListFileTree::PutDeviceKeys() {
  filetree->SetKey("/Device Name", Variant(Caller->name()));
  if (DatePtr date = Caller->LastBackupDate()) {
    filetree->SetKey("/Last Backup Date", Variant(date));
  }
}

void ListFileTree::SetProgress(std::int64_t i, std::int64_t count) {
  // A count of 0 (or one smaller than the entries there are) must not leave 1..100.
  const double percent = count > 0 ? static_cast<double>(i) / static_cast<double>(count) * 100.0 : 100.0;
  Caller->status(static_cast<std::int32_t>(std::clamp(percent, 1.0, 100.0)));
}

void ListFileTree::CountFolders() {
  XmlNodeListPtr dicts = filetree->DoXQL(filetree->xmlplist->DocumentElement(), "//dict");
  Caller->TreeFolderCount = (dicts ? dicts->Length() : 0) - 2;
}

void ListFileTree::ScanMDBackups() {
  Logging::WriteLog("ListFileTree.ScanMDBackups", 3);
  try {
    FolderItemPtr folder = Caller->BackupFolder();
    getmanifest(folder);
    const int count = folder->Count();
    Caller->TreeFileCount = 0;
    Caller->TreeFolderCount = 0;
    Caller->TreeBadCount = 0;
    for (int i = 1; i <= count; ++i) {
      SetProgress(i, count);
      FolderItemPtr item = folder->Item(i);
      if (item) {
        const std::string itemName = item->Name();
        const std::int64_t fields = CountFields(itemName, ".");
        const std::string extension = fields > 1 ? NthField(itemName, ".", fields) : itemName;
        if (CIInStr(".mdbackup.mdinfo.mdalias", "." + extension) > 0) {
          try {
            ProcessMDBackup(item);
          } catch (const std::exception&) {
            Logging::WriteLog("! TRY FAILED ScanMDBackups.ProcessMDBackup(" + itemName + ")", 3);
          }
        }
      }
      if (MainServices::Current().isEscPressed()) {
        break;
      }
      Application::YieldToNextThread();
    }
    CountFolders();
  } catch (const std::exception&) {
    Logging::WriteLog("! EXCEPTION ListFileTree.ScanMDBackups", 3);
  }
}

void ListFileTree::ProcessMDBackup(const FolderItemPtr& file) {
  if (!file) {
    return;
  }
  std::string p;
  try {
    Logging::WriteLog("ListFileTree.ProcessMDBackup > " + file->Name(), 3);
    auto record = std::make_shared<QRVmdbackup>(file, std::string());
    // What goes into the tree must be text that its XML can hold.
    const std::string itemName = MbdbIndex::CleanText(file->Name());
    p = ReplaceAll(MbdbIndex::CleanText(record->Path()), "'", "&quote;");
    Caller->TreeFileCount += 1;
    if (record->IsEncrypted) {
      Caller->IsEncrypted = true;
    }
    if (!record->IsValid) {
      if (p == bplist::kNotFound) {
        p = itemName;
      }
      throw UnsupportedFormatException("record not valid");
    }
    const std::string key = Replace(MbdbIndex::CleanText(record->Domain()), "-", "/") + "/" + p;
    XmlNodePtr leaf;
    bool placed = true;
    try {
      leaf = PutFileLeaf(key, itemName);
      placed = leaf != nullptr;
      if (leaf && manifestplist) {
        const std::string hash = manifestplist->hashFor(file->Name());
        if (!hash.empty() && hash != bplist::kNotFound) {
          leaf->SetAttribute("hash", hash);
        }
      }
    } catch (const std::exception&) {
      Logging::WriteLog("! TRY FAILED ProcessMDBackup.filetree.Key(" + key + ")", 3);
    }
    if (!placed) {
      throw UnsupportedFormatException("the record's domain and path name no place in the tree");
    }
  } catch (const std::exception&) {
    BookFailure(file, p);
  }
}

XmlNodePtr ListFileTree::PutFileLeaf(const std::string& key, const std::string& itemName) {
  if (key.empty() || key.front() == '/' || key.back() == '/' || key.find("//") != std::string::npos) {
    return nullptr;
  }
  const std::string path = "/Files/" + key;
  if (auto existing = filetree->Key(path, true).As<XmlNode>(); existing && existing->Name() == "dict") {
    return nullptr;
  }
  filetree->SetKey(path, Variant(itemName));
  // A key that runs through a file of the tree is refused by the setter: nothing is there then.
  auto leaf = filetree->Key(path, true).As<XmlNode>();
  return leaf && leaf->Name() == "string" ? leaf : nullptr;
}

void ListFileTree::BookFailure(const FolderItemPtr& file, const std::string& p) {
  const std::string itemName = MbdbIndex::CleanText(file->Name());
  const std::string message = "!EXCEPTION ListFileTree.ProcessMDBackup >" + itemName + " " + p;
  if (AppServices::Current().StageCode() < 2) {
    MainServices::Current().UI_Alert({message, MyLocalizableStrings::kOKButton()});
  } else {
    Logging::WriteLog(message, 3);
  }
  // The message's "/" nest it; an empty part would lead back to the top of the tree, so none is
  // kept.
  std::string key = "/BadFiles";
  for (const std::string& part : Split(message, "/")) {
    if (!part.empty()) {
      key += "/" + part;
    }
  }
  filetree->SetKey(key, Variant(itemName));
  // Counted up: the home screen shows the number of bad files as it is.
  Caller->TreeBadCount += 1;
}

void ListFileTree::getmanifest(const FolderItemPtr& folder) {
  FolderItemPtr manifest = folder->Child("Manifest.plist");
  if (manifest && manifest->Exists()) {
    manifestplist = std::make_shared<QRVmanifest>(manifest);
  }
}

}  // namespace qrv
