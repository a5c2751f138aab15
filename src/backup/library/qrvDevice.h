#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backup/index/DeviceServices.h"
#include "backup/index/ListFileTree.h"
#include "backup/index/QRVAddressBook.h"
#include "backup/index/QRVmdbackup.h"
#include "backup/library/FolderMoves.h"
#include "backup/library/TreeStringIndex.h"
#include "platform/db/Database.h"
#include "platform/files/BinaryStream.h"
#include "platform/files/FolderItem.h"
#include "platform/runtime/Object.h"
#include "platform/runtime/Thread.h"
#include "platform/text/Dictionary.h"
#include "platform/time/Date.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"

namespace qrv {

// A record of the database map, so that it can stand as a Dictionary value.
class DatabaseMapEntry : public Object {
public:
  explicit DatabaseMapEntry(QRVmdbackupPtr value) : record(std::move(value)) {}
  QRVmdbackupPtr record;
};

// One backed-up device: a backup folder under the backup root, a folder or UFED extraction
// dropped on the device list, or a device rebuilt from an archive row. Everything runs on the
// user-interface thread; waits pump events until the awaited thread ends, however it ends.
//
// Held by std::shared_ptr (the file-tree builder and the records refer back to it); an Object, so
// that the device collection, a Dictionary, can hold it.
class qrvDevice : public DeviceServices, public Object {
public:
  // An empty device: empty information list, empty file tree, empty database map.
  qrvDevice();
  // Loads the device from its folder (initdevice); `info` is nil afterwards when the folder is
  // not a usable backup. Failures of the loading reach the caller.
  qrvDevice(const FolderItemPtr& folder, DatabasePtr archive);
  ~qrvDevice() override = default;
  qrvDevice(const qrvDevice&) = delete;
  qrvDevice& operator=(const qrvDevice&) = delete;

  // --- DeviceServices ---------------------------------------------------------------------------
  FolderItemPtr BackupFolder() const override { return mBackupFolder; }
  void BackupFolder(FolderItemPtr folder) { mBackupFolder = std::move(folder); }
  std::string backup_format() const override { return mBackupFormat; }
  void backup_format(std::string value) { mBackupFormat = std::move(value); }
  std::string identifier() override;
  std::string name() override;
  void name(const std::string& value);
  DatePtr LastBackupDate() override;
  std::int32_t versionInt() override;
  void status(std::int32_t percent) override;
  std::shared_ptr<bplist> filetree() override;
  std::shared_ptr<QRVmdbackup> mdbackup(const std::string& nameOrKeyPath) override;
  std::shared_ptr<QRVmdbackup> mdbackup(const FolderItemPtr& item);

  // --- Identity and display ---------------------------------------------------------------------
  std::string versionStr();
  // YYYYMMDD-HHMMSS of the date on its own clock; NilObjectException for nil.
  static std::string identifierdate(const DatePtr& date);
  // A copy of the information list (changes to it do not reach `info`).
  std::shared_ptr<bplist> pro_info() const;

  // --- Data access ------------------------------------------------------------------------------
  std::shared_ptr<QRVAddressBook> lab();
  // The database map, built on first use: category name to a DatabaseMapEntry.
  Dictionary& Databases();
  // The category's open database, or nullptr.
  DatabasePtr Database(const std::string& category) override;
  void processdatabases();
  // The path of a hashed file name below "Files" ("/HomeDomain/Library/SMS/sms.db"), each name
  // in it as it is (not in the tree's escaped form), or the localized "Not Found".
  std::string Util_getDataPathFor(const std::string& hashedName);
  // A folder's dict element, or the key element naming a file; nullptr when the path is unknown.
  XmlNodePtr Util_GetFileTreeNode(const std::string& keyPath);
  // The backed-up file of a path: the item named by the SHA-1 of prefix + path, else by the tree's
  // value at the path, else by the first value the tree holds under those key names; its data file
  // as it lies in the backup. nullptr when there is none, and for a record that holds its bytes
  // inline (read those through mdbackup, whose record keeps their copy).
  FolderItemPtr getFolderItem(const std::string& path, const std::string& prefix);
  FolderItemPtr Child(const std::string& name) const;

  // --- File tree --------------------------------------------------------------------------------
  void makeFileTree(bool quick);
  void countItemsInFileTree();
  // Starts the file browser's listing of one folder (a key path, or "files") through the window
  // and returns its thread at once (nullptr when no window lists); the caller waits for that
  // thread to end.
  std::shared_ptr<Thread> listfiles(const std::string& path);
  void listfiles1(const std::string& path);
  // Installs a tree as the device's own (the tree of a device rebuilt elsewhere).
  void SetFileTree(std::shared_ptr<bplist> tree) {
    mFiletree = std::move(tree);
    mTreeInstalledBuild = ++mTreeBuildsStarted;
  }

  // --- Counts and phone numbers -----------------------------------------------------------------
  // The messages, calls and notes of the backup's own databases, every one that their screens
  // list (a message without text, a call from a withheld number); -1 when the database cannot be
  // read, 0 when the backup has none. A count other than 0 is kept.
  std::int32_t direct_smsCount();
  std::int32_t direct_callCount();
  std::int32_t direct_noteCount();
  std::string unformataddress(const std::string& address);
  std::string FormatPhone(const std::string& number);

  // --- Readiness --------------------------------------------------------------------------------
  // Prepares the device (the archive run) when it is not ready and waits for it; false when the
  // run ended without making it ready.
  bool Displayable();
  void Displayable(bool value) { mDisplayable = value; }

  // --- Loading, UFED import -------------------------------------------------------------------------
  void initdevice(const FolderItemPtr& folder);
  void Util_UFEDMain(const FolderItemPtr& phoneInfo);
  void Util_UFEDprocessFolderitem(const FolderItemPtr& item, const FolderItemPtr& destination);
  void Util_ConvertUFEDPhoneInfo(const FolderItemPtr& phoneInfo);

  // --- Renaming, protection, clone --------------------------------------------------------------
  // Renames the backup folder and writes the name into its Info.plist; the device follows its
  // folder. IOException when the folder cannot be renamed.
  void RenameBackup(const std::string& newName);
  // Protects the backup when the preference is on or `askedFor`: only a folder of the
  // backup root named by its identifier (letter case aside), the one the synchronisation software
  // would overwrite, is ever moved; the "+0" and "+1" generations move on only when both are the
  // program's own (each holds its "Info.plist.backup" and names the identifier). Every other case
  // changes nothing and says why in the log. This device follows the moves it makes.
  void AnceStore(bool askedFor = false);
  // The same, recording in `moves` every move of a folder it made, also when it fails part way:
  // the other devices loaded from those folders are the caller's to follow.
  void AnceStore(FolderMoves& moves, bool askedFor);
  // How a device was concerned by moves of backup folders.
  enum class Followed { Stayed, Moved, Gone };
  // Follows moves of backup folders (a protection's, a rename's): when this device's folder is
  // among them, the device takes the folder's new place and drops what it made from the old one
  // (the database map with its records and their connections, the address book, the counts), all
  // made again from the new place on first use. Its file tree names files relative to the folder
  // and stays. A device whose folder was deleted keeps the place it was deleted at, so that it
  // reads nothing of the backup now under its old name, and is no longer displayable.
  Followed FollowMoves(const FolderMoves& moves);
  // Whether AnceStore would act on this device's folder: it lies in the backup root and is named
  // by the identifier.
  bool Protectable();
  // Whether a folder name is the identifier itself, letter case aside.
  static bool NamedByIdentifier(const std::string& folderName, const std::string& id);
  bool hasInfoBackup();
  void selectiveClone();
  void Util_AppendBackupFile(const std::string& path, const std::string& domain, const BinaryStreamPtr& data,
                             bool overwrite);

  // --- Fields -----------------------------------------------------------------------------------
  std::shared_ptr<bplist> manifest;
  std::shared_ptr<bplist> info;
  std::string PhoneFormat;
  DatabasePtr Archive;
  Dictionary filedict;
  bool isDragitem = false;
  Dictionary mdbx;
  std::shared_ptr<ListFileTree> TreeThread;
  bool FullTree = false;
  bool wasArchived = false;

  // This device as a shared pointer.
  std::shared_ptr<qrvDevice> Self() { return std::static_pointer_cast<qrvDevice>(shared_from_this()); }

private:
  // The count behind the three direct counts.
  std::int32_t CountIn(const std::string& category, std::int32_t& cache, int which);
  // Makes the database map's entries for this device's version.
  void FillDatabaseMap();
  // Writes keys into the file `info` was read from, then sets them in `info`. The file is read
  // again whole for that, so that the data values the loading skipped are written back unchanged;
  // only a file that does not exist yet gets the list in memory. A file that no longer reads is
  // left untouched: UnsupportedFormatException, and `info` keeps its keys.
  void WriteInfoKeys(const std::vector<std::pair<std::string, Variant>>& keys);
  // True when the backup folder lies directly in the backup root.
  bool InsideBackupRoot() const;

  FolderItemPtr mBackupFolder;
  std::string mBackupFormat = "MobileSync";
  std::shared_ptr<bplist> mFiletree;
  // Tree builds started, and the build whose tree mFiletree is (0: none, or one set from outside).
  std::uint64_t mTreeBuildsStarted = 0;
  std::uint64_t mTreeInstalledBuild = 0;
  // The file tree's names, for finding a backup file's entry (Util_getDataPathFor).
  TreeStringIndex mTreeNames;
  std::unique_ptr<Dictionary> mDatabases;
  std::shared_ptr<QRVAddressBook> mLAB;
  std::string mIdentifier;
  bool mDisplayable = false;
  std::int32_t msmsCount = 0;
  std::int32_t mcallCount = 0;
  std::int32_t mnoteCount = 0;
};

using qrvDevicePtr = std::shared_ptr<qrvDevice>;

}  // namespace qrv
