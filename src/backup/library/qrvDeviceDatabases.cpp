// The database map and the look-ups between key paths, hashed names and tree nodes.
#include <exception>

#include "backup/index/ListFileTree.h"
#include "backup/library/qrvDevice.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNodeList.h"

namespace qrv {

namespace {

struct CategoryPaths {
  std::string key;
  const char* below20000;
  const char* from20000;
  const char* from40000;
};

std::vector<CategoryPaths> Categories() {
  return {
      {MyLocalizableStrings::kSMSCategory(), "/Files/RootDomain/Library/SMS/sms.db",
       "/Files/HomeDomain/Library/SMS/sms.db", "/Files/HomeDomain/Library/SMS/sms.db"},
      {MyLocalizableStrings::kCallCategory(), "/Files/RootDomain/Library/CallHistory/call_history.db",
       "/Files/HomeDomain/Library/CallHistory/call_history.db",
       "/Files/WirelessDomain/Library/CallHistory/call_history.db"},
      {MyLocalizableStrings::kNotesCategory(), "/Files/RootDomain/Library/Notes/notes.db",
       "/Files/HomeDomain/Library/Notes/notes.db", "/Files/HomeDomain/Library/Notes/notes.sqlite"},
      {MyLocalizableStrings::kContactsCategory(),
       "/Files/RootDomain/Library/AddressBook/AddressBook.sqlitedb",
       "/Files/HomeDomain/Library/AddressBook/AddressBook.sqlitedb",
       "/Files/HomeDomain/Library/AddressBook/AddressBook.sqlitedb"},
      {MyLocalizableStrings::kCalendarCategory(), "/Files/RootDomain/Library/Calendar/Calendar.sqlitedb",
       "/Files/HomeDomain/Library/Calendar/Calendar.sqlitedb",
       "/Files/HomeDomain/Library/Calendar/Calendar.sqlitedb"},
  };
}

QRVmdbackupPtr RecordOf(const Variant& value) {
  auto entry = value.As<DatabaseMapEntry>();
  return entry ? entry->record : nullptr;
}

// The first string element of the tree that stands for exactly `text`: from the index, which
// searches the whole tree only when it cannot say. The tree holds the text escaped, as the builder
// wrote it; a tree parsed from XML holds it as it is, where that reads as the text (see bplist).
XmlNodePtr FindString(const bplist& tree, const std::string& text, TreeStringIndex& index) {
  if (!tree.xmlplist) {
    throw NilObjectException("no file tree");
  }
  const std::string escaped = bplist::Util_Escape(text);
  XmlNodePtr found = index.Lookup(tree, escaped);
  if (!found && escaped != text && bplist::Util_UnEscape(text) == text) {
    found = index.Lookup(tree, text);
  }
  if (!found) {
    throw KeyNotFoundException("no tree entry for " + text);
  }
  return found;
}

}  // namespace

Dictionary& qrvDevice::Databases() {
  // Built once per device object; a device made empty starts with an empty map and never builds.
  if (!mDatabases) {
    processdatabases();
  }
  return *mDatabases;
}

void qrvDevice::FillDatabaseMap() {
  Dictionary& map = *mDatabases;
  const std::int32_t v = versionInt();
  const char* CategoryPaths::*column = v >= 40000   ? &CategoryPaths::from40000
                                       : v >= 20000 ? &CategoryPaths::from20000
                                                    : &CategoryPaths::below20000;
  for (const CategoryPaths& category : Categories()) {
    map.Value(Variant(category.key), Variant(category.*column));
  }
  if (v >= 40000) {
    map.Value(Variant("ContactPhotos"),
              Variant("/Files/HomeDomain/Library/AddressBook/AddressBookImages.sqlitedb"));
  }
}

void qrvDevice::processdatabases() {
  std::string id;
  try {
    id = identifier();
    Logging::WriteLog("QRVdevice(" + id + ").processDatabases", Logging::kLevelDetail);
    MainServices::Current().UI_BarStatus(Variant(MyLocalizableStrings::kLexProcessing()));
    mDatabases = std::make_unique<Dictionary>();
    FillDatabaseMap();
    Dictionary& map = *mDatabases;
    // One tree for every entry: a device whose tree cannot be built is not asked again per entry.
    std::shared_ptr<bplist> tree = filetree();
    std::int64_t j = 0;
    while (j < map.Count()) {
      const Variant key = map.Key(j);
      const std::string keyPath = map.ValueAt(j).StringValue();
      bool passes = false;
      if (tree && tree->xmlplist) {
        const std::string hashed = tree->KeyValue(keyPath).StringValue();
        FolderItemPtr item = mBackupFolder ? mBackupFolder->Child(hashed) : nullptr;
        if (item && item->Exists()) {
          auto record = std::make_shared<QRVmdbackup>(item, keyPath);
          if (record->IsValid) {
            record->device(Self());
            map.Value(key, Variant(std::make_shared<DatabaseMapEntry>(record)));
            // Opening reads the schema, so a file that is no database fails here.
            DatabasePtr db = record->Database();
            passes = db && db->Connect();
          }
        }
      }
      if (passes) {
        ++j;
      } else {
        map.Remove(key);
      }
    }
  } catch (const std::exception& e) {
    Logging::WriteFailure("! EXCEPTION QRVdevice(" + id + ").listDatabases", e);
    // Entries that were not tested hold key paths, which no reader can use: they go.
    if (mDatabases) {
      for (std::int64_t j = mDatabases->Count() - 1; j >= 0; --j) {
        if (!RecordOf(mDatabases->ValueAt(j))) {
          mDatabases->Remove(mDatabases->Key(j));
        }
      }
    } else {
      mDatabases = std::make_unique<Dictionary>();
    }
  }
}

DatabasePtr qrvDevice::Database(const std::string& category) {
  Dictionary& map = Databases();
  if (!map.HasKey(Variant(category))) {
    return nullptr;
  }
  QRVmdbackupPtr record = RecordOf(map.Value(Variant(category)));
  if (record && record->IsValid) {
    return record->Database();
  }
  return nullptr;
}

std::shared_ptr<QRVmdbackup> qrvDevice::mdbackup(const FolderItemPtr& item) {
  return mdbackup(item ? item->Name() : std::string());
}

std::shared_ptr<QRVmdbackup> qrvDevice::mdbackup(const std::string& nameOrKeyPath) {
  Logging::WriteLog("qrvDevice.mdbackup", Logging::kLevelTrace);
  try {
    std::string name = nameOrKeyPath;
    std::string path;
    if (InStr(name, "/") == 0) {
      path = Util_getDataPathFor(name);
    } else {
      path = nameOrKeyPath;
      std::shared_ptr<bplist> tree = filetree();
      if (!tree) {
        throw NilObjectException("no file tree");
      }
      name = tree->KeyValue(nameOrKeyPath).StringValue();
    }
    FolderItemPtr item = mBackupFolder ? mBackupFolder->Child(name) : nullptr;
    if (!item) {
      throw NilObjectException("no item " + name);
    }
    auto record = std::make_shared<QRVmdbackup>(item, path);
    record->device(Self());
    return record;
  } catch (const std::exception& e) {
    Logging::WriteFailure("! Exception qrvDevice.mdbackup", e);
    return nullptr;
  }
}

std::string qrvDevice::Util_getDataPathFor(const std::string& hashedName) {
  try {
    std::shared_ptr<bplist> tree = filetree();
    if (IsQuickTree(tree)) {
      makeFileTree(false);
      tree = filetree();
    }
    if (!tree) {
      throw NilObjectException("no file tree");
    }
    XmlNodePtr match = FindString(*tree, hashedName, mTreeNames);
    XmlNodePtr key = match->PreviousSibling();
    std::string result;
    // The path is the files' names as they are: the tree holds each in escaped form, and a path
    // made of those texts would be escaped again when a record stores it ("Anna&apos;s" shown).
    while (key && key->Value() != "Files") {
      result = "/" + bplist::Util_UnEscape(key->Value()) + result;
      XmlNodePtr parent = key->Parent();
      key = parent ? parent->PreviousSibling() : nullptr;
    }
    if (!key) {
      throw NilObjectException("tree without a Files key");
    }
    return result;
  } catch (const std::exception& e) {
    Logging::WriteFailure("!Exception qrvDevice.Util_getDataPathFor @ " + hashedName, e);
    return MyLocalizableStrings::kNotFound();
  }
}

XmlNodePtr qrvDevice::Util_GetFileTreeNode(const std::string& keyPath) {
  try {
    std::shared_ptr<bplist> tree = filetree();
    if (!tree) {
      throw NilObjectException("no file tree");
    }
    const Variant value = tree->Key(keyPath, true);
    if (auto node = value.As<XmlNode>(); node && (node->Name() == "dict" || node->Name() == "array")) {
      return node;
    }
    const std::string text = tree->KeyValue(keyPath).StringValue();
    XmlNodePtr key = FindString(*tree, text, mTreeNames)->PreviousSibling();
    if (!key) {
      throw NilObjectException("no key element");
    }
    return key;
  } catch (const std::exception& e) {
    Logging::WriteFailure("!EXCEPTION Util_GetFileTreeNode(" + keyPath + ")", e);
    return nullptr;
  }
}

FolderItemPtr qrvDevice::getFolderItem(const std::string& path, const std::string& prefix) {
  try {
    if (!mBackupFolder) {
      throw NilObjectException("no backup folder");
    }
    FolderItemPtr item = mBackupFolder->Child(StringTools::asHash(prefix + path));
    if (!item || !item->Exists()) {
      std::shared_ptr<bplist> tree = filetree();
      const std::string name = tree ? tree->KeyValue(path).StringValue() : std::string(bplist::kNotFound);
      if (name != bplist::kNotFound) {
        item = mBackupFolder->Child(name);
      }
    }
    if ((!item || !item->Exists()) && filetree()) {
      item = mBackupFolder->Child(filetree()->Util_GetDataFromPath(path));
    }
    if (item && item->Exists()) {
      QRVmdbackup record(item, std::string());
      FolderItemPtr data = record.Datafile();
      // Bytes held inside the record are copied to a temporary file that goes with the record,
      // at the end of this call: such a file is not handed out; the record itself (mdbackup)
      // keeps its copy for as long as the caller holds it.
      if (data && record.DatafileIsTemporaryCopy()) {
        Logging::WriteLog("qrvDevice.getFolderItem " + prefix + path + ": the data lies inside its record",
                          Logging::kLevelAlways);
        return nullptr;
      }
      return data;
    }
    return nullptr;
  } catch (const std::exception& e) {
    Logging::WriteFailure("! Exception qrvDevice.getFolderItem " + prefix + path, e);
    return nullptr;
  }
}

}  // namespace qrv
