// The file-tree builder: its run, the quick pass and the scan of per-file records.
#include "backup/index/ListFileTree.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "backup/index/BackupDataAccess.h"
#include "backup/index/MbdbIndex.h"
#include "backup/index/QRVmanifest.h"
#include "backup/index/QRVmdbackup.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"

namespace qrv {

namespace {

// A known database: the tag of its group, its path in "HomeDomain", and the domain and path
// whose hashed name its data file bears in a backup with "Manifest.mbdb" (the same database
// except where a later device version moved it).
struct KnownDatabase {
  const char* tag;
  const char* path;
  const char* mbdbDomain;
  const char* mbdbPath;
};

constexpr KnownDatabase kKnown[] = {
    {"//SMSD", "Library/SMS/sms.db", "HomeDomain", "Library/SMS/sms.db"},
    {"//CALH", "Library/CallHistory/call_history.db", "WirelessDomain",
     "Library/CallHistory/call_history.db"},
    {"//NOTE", "Library/Notes/notes.db", "HomeDomain", "Library/Notes/notes.sqlite"},
    {"//ADBK", "Library/AddressBook/AddressBook.sqlitedb", "HomeDomain",
     "Library/AddressBook/AddressBook.sqlitedb"},
    {"//ABIM", "Library/AddressBook/AddressBookImages.sqlitedb", "HomeDomain",
     "Library/AddressBook/AddressBookImages.sqlitedb"},
    {"//CALD", "Library/Calendar/Calendar.sqlitedb", "HomeDomain", "Library/Calendar/Calendar.sqlitedb"},
};

// Every name a known database can bear, one a line, each group after its tag: the oldest inline
// record (named by the SHA-1 of the path alone), the record of "HomeDomain" and the path (as an
// ".mdbackup" and as an ".mdinfo"), and the mbdb data file (the SHA-1 of domain "-" path).
std::string KnownDatabaseNames() {
  // One further file, bare and as an ".mdinfo" record, leads the list; which path it is the
  // hash of was never recorded, so it stays as it has always been looked for.
  std::string text =
      "134fd696b9430374b5af2e0f5a610e05aefc4cc5\n"
      "134fd696b9430374b5af2e0f5a610e05aefc4cc5.mdinfo\n";
  for (const KnownDatabase& known : kKnown) {
    const std::string home = StringTools::asHash(std::string("HomeDomain-") + known.path);
    text += std::string(known.tag) + "\n";
    text += StringTools::asHash(known.path) + ".mdbackup\n";
    text += home + ".mdbackup\n";
    text += home + ".mdinfo\n";
    text += StringTools::asHash(std::string(known.mbdbDomain) + "-" + known.mbdbPath) + "\n";
  }
  return text + "\n\n\n\n\n";
}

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

// Built from the table at start-up, once.
const char* const ListFileTree::kKnownDatabases = [] {
  static const std::string names = KnownDatabaseNames();
  return names.c_str();
}();

bool IsQuickTree(const std::shared_ptr<bplist>& tree) {
  if (!tree) return false;
  const Variant mini = tree->KeyValue("/Minitree");
  return mini.Type() == Variant::TypeBoolean && mini.BooleanValue();
}

void ListFileTree::Event_Run() {
  const auto start = std::chrono::steady_clock::now();
  std::string identifier;
  std::string deviceName;
  bool full = false;
  {
    RunGuard guard(*this, ThreadID());
    try {
      if (!Caller) {
        throw NilObjectException("no device");
      }
      identifier = Caller->identifier();
      const std::string job = "ListFileTree.Run " + identifier;
      Logging::WriteLog(job, Logging::kLevelTrace);
      AppServices::Current().backgrounders().Value(Variant(ThreadID()), Variant(job));
      // For the log line at the end, which keeps no more of it.
      deviceName = Left(Caller->name(), TextBound::kLine);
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
          full = true;
        }
      } else {
        // Reported in the window, without a modal box that would stop this thread's starter.
        MainServices::Current().UI_Alert({"Error initializing ListTree thread"});
      }
    } catch (const std::exception& e) {
      Logging::WriteFailure("! EXCEPTION ListFileTree.Run" + identifier, e);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The run's one line: the files are logged one by one only at the detail level.
  std::string counts;
  if (Caller) {
    counts = ": " + std::to_string(Caller->TreeFileCount) + " files, " +
             std::to_string(Caller->TreeBadCount) + " bad" + (full ? "" : " (quick tree)");
  }
  Logging::WriteLog(
      "ListFileTree.Run for " + deviceName + " finished " + Format(seconds, "0.00") + "s elapsed" + counts,
      Logging::kLevelAlways);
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
    // An extraction tool's folder keeps each file as an alias record named by the hash of its
    // path; the known databases are looked for under those names too, or the quick tree, which is
    // all that safe mode (the batch archive) reads, would hold none of them.
    if (Caller->backup_format() == "UFED") {
      for (const KnownDatabase& known : kKnown) {
        FolderItemPtr child = folder->Child(StringTools::asHash(known.path) + ".mdalias");
        if (child && child->Exists()) ProcessMDBackup(child);
      }
    }
  } catch (const std::exception& e) {
    Logging::WriteFailure("! Exception ListFileTree.make_minitree", e);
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
  // Every dictionary of the tree but its top-level one and "/Files", which are no folders.
  Caller->TreeFolderCount = static_cast<std::int32_t>(filetree->xmlplist->CountElementsNamed("dict")) - 2;
}

void ListFileTree::ScanMDBackups() {
  Logging::WriteLog("ListFileTree.ScanMDBackups", Logging::kLevelAlways);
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
          } catch (const std::exception& e) {
            Logging::WriteFailure("! TRY FAILED ScanMDBackups.ProcessMDBackup(" + itemName + ")", e);
          }
        }
      }
      if (MainServices::Current().isEscPressed()) {
        break;
      }
      Application::YieldToNextThread();
    }
    CountFolders();
  } catch (const std::exception& e) {
    Logging::WriteFailure("! EXCEPTION ListFileTree.ScanMDBackups", e);
  }
}

void ListFileTree::ProcessMDBackup(const FolderItemPtr& file) {
  if (!file) {
    return;
  }
  std::string p;
  try {
    Logging::WriteLog("ListFileTree.ProcessMDBackup > " + file->Name(), Logging::kLevelDetail);
    auto record = std::make_shared<QRVmdbackup>(file, std::string());
    // What goes into the tree must be text that its XML can hold.
    const std::string itemName = MbdbIndex::CleanText(file->Name());
    const std::string path = record->Path();
    // An apostrophe stays as it is, as in a manifest's paths: the text "&quote;" in its place
    // (no entity, so nothing decodes it) showed in the file list and in exported names, and a
    // look-up by the path a database names found nothing.
    p = MbdbIndex::CleanText(path);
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
    RecordFile placing{record->Domain(), path};
    const std::string key = Replace(MbdbIndex::CleanText(placing.domain), "-", "/") + "/" + p;
    bool placed = true;
    try {
      const auto holder = recordFiles_.find(key);
      const bool sameFile = holder != recordFiles_.end() && holder->second == placing;
      const XmlNodeHandle leaf = PutFileLeaf(key, itemName, sameFile);
      placed = static_cast<bool>(leaf);
      if (leaf && holder == recordFiles_.end()) {
        recordFiles_.emplace(key, std::move(placing));
      }
      if (leaf && manifestplist) {
        const std::string hash = manifestplist->hashFor(file->Name());
        if (!hash.empty() && hash != bplist::kNotFound) {
          filetree->xmlplist->SetAttribute(leaf, "hash", hash);
        }
      }
    } catch (const std::exception& e) {
      Logging::WriteFailure("! TRY FAILED ProcessMDBackup.filetree.Key(" + key + ")", e);
    }
    if (!placed) {
      throw UnsupportedFormatException("the record's domain and path name no place in the tree");
    }
  } catch (const std::exception& e) {
    BookFailure(file, p, e);
  }
}

XmlNodeHandle ListFileTree::PutFileLeaf(const std::string& key, const std::string& itemName, bool sameFile) {
  return PutFileLeafAt(std::string(kFilesPrefix) + key, itemName, nullptr, sameFile);
}

XmlNodeHandle ListFileTree::PutFileLeafAt(const std::string& path, const std::string& itemName,
                                          FolderMemo* folders, bool sameFile) {
  const std::string_view key = std::string_view(path).substr(kFilesPrefix.size());
  if (key.empty() || key.front() == '/' || key.back() == '/' || key.find("//") != std::string_view::npos) {
    return {};
  }
  const std::size_t slash = path.rfind('/');
  const std::string_view folder = std::string_view(path).substr(0, slash);
  bplist::KeyStart start;
  if (folders != nullptr) {
    if (const auto known = folders->find(folder); known != folders->end()) start = {known->second, slash + 1};
  }
  const bool memoised = static_cast<bool>(start.dict);
  bool added = false;
  // One line a file would flood the log: the run's closing line counts them instead.
  const XmlNodeHandle leaf = filetree->AddKey(path, Variant(itemName), added, Logging::kLevelDetail, start);
  XmlNodeHandle placed;
  if (leaf && !added) {
    // A folder is there; or another file whose key meets this one once cleaned ("Home-Domain"/x
    // and "Home/Domain"/x): the first keeps its place, the later is booked as bad rather than
    // silently take it. The same item met again (the quick tree places the databases first) is
    // simply there already; another record of the same file takes the place over.
    XmlNodeHandle text = leaf.FirstChild();
    while (text && !text.IsText()) {
      text = text.NextSibling();
    }
    // The leaf holds its item's name escaped, as the setter wrote it.
    const std::string held = bplist::Util_UnEscape(text.Content());
    if (!leaf.IsElementNamed("string")) {
      placed = {};
    } else if (held == itemName) {
      placed = leaf;
    } else if (sameFile) {
      // Rare (a folder holding two forms of a record): the second walk of the path costs nothing
      // that matters, and the setter keeps the leaf's element, so the folders memoised stay.
      Logging::WriteLog("ListFileTree: " + path + " is now " + itemName + ", was " + held,
                        Logging::kLevelDetail);
      placed = filetree->SetKeyAt(path, Variant(itemName), Logging::kLevelTrace);
      if (placed) {
        filetree->xmlplist->NodeFor(placed)->RemoveAttribute("hash");
      }
    }
  } else {
    // A key that runs through a file of the tree is refused by the setter: nothing is written then.
    placed = leaf.IsElementNamed("string") ? leaf : XmlNodeHandle();
  }
  if (placed && folders != nullptr && !memoised) {
    folders->emplace(folder, placed.ParentElement());
  }
  return placed;
}

void ListFileTree::BookFailure(const FolderItemPtr& file, const std::string& p,
                               const std::exception& failure) {
  const std::string itemName = MbdbIndex::CleanText(file->Name());
  const std::string message = "!EXCEPTION ListFileTree.ProcessMDBackup >" + itemName + " " + p;
  if (AppServices::Current().StageCode() < 2) {
    MainServices::Current().UI_Alert({message, MyLocalizableStrings::kOKButton()});
  } else {
    Logging::WriteFailure(message, failure);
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
  if (FolderItemPtr manifest =
          BackupDataAccess::OwnFile(folder, "Manifest.plist", "ListFileTree.getmanifest")) {
    manifestplist = std::make_shared<QRVmanifest>(manifest);
  }
}

}  // namespace qrv
