#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "backup/index/DeviceServices.h"
#include "platform/files/BinaryStream.h"
#include "platform/files/FolderItem.h"
#include "platform/runtime/Thread.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNodeHandle.h"

namespace qrv {

class bplist;
class QRVmanifest;

// Whether a device's file tree is a quick tree, of the known databases only ("Minitree" true): a
// run that was asked for no more, in safe mode, or not yet past its quick pass. False for no tree.
bool IsQuickTree(const std::shared_ptr<bplist>& tree);

// Builds a device's file tree on a cooperative thread: first the quick pass over the known
// databases ("Minitree" true), then, unless a quick tree was asked for or the program runs in
// safe mode, the full scan of the per-file records ("MobileSync", "UFED") or of
// "Manifest.mbdx"/"Manifest.mbdb" ("mbdb"), after which "Minitree" is false.
//
// Progress protocol: status is -1 until the run has finished, then 100 (finished, not
// necessarily successful, also after a failure); while the run lasts the thread is registered
// in the application's backgrounders. The starter sets Caller and inSafemode, runs the thread
// and pumps events until status is 100.
class ListFileTree : public Thread {
public:
  ListFileTree() = default;

  std::int32_t status = -1;
  std::shared_ptr<bplist> filetree;
  DeviceServicesPtr Caller;
  std::int32_t foldercount = 0;
  std::int32_t filecount = 0;
  bool inSafemode = false;
  std::shared_ptr<QRVmanifest> manifestplist;

  // The quick pass into filetree.
  void make_minitree();
  // The full scan of the per-file records of the backup folder.
  void ScanMDBackups();
  // Turns one record file into a tree entry; counts it, notes encryption, books a failure (also
  // for a record whose domain and path name no place in the tree, see PutFileLeaf). Paths and
  // names are cleaned of what XML cannot hold before they enter the tree. Of two records of one
  // file (the same domain and path) the one processed last holds the leaf: an ".mdinfo" beside an
  // ".mdbackup" of the same file is its newer form, and neither is a bad file.
  void ProcessMDBackup(const FolderItemPtr& file);
  // The full scan of "Manifest.mbdx" into "Manifest.mbdb". An entry whose domain and path name
  // no place in the tree (see PutFileLeaf) is left out, logged and counted in TreeBadCount. A
  // data file is named by its domain and path, so a later entry of the same file has the same
  // name and leaf, and its data hash is the one the leaf keeps.
  void ScanMBDB();
  // Loads "Manifest.plist" of the folder into manifestplist when the file exists.
  void getmanifest(const FolderItemPtr& folder);

  // The known databases' names looked for by the quick pass, in order ("//" lines tag groups).
  static const char* const kKnownDatabases;

  // The full scans give the other threads (and through them the window) a turn, and report their
  // progress, once per this many entries: a turn per entry cost the build as much as a quarter of
  // its own work, and the window takes its events at its own interval anyway (WaitTurn).
  static constexpr std::int64_t kEntriesPerTurn = 256;

protected:
  void Event_Run() override;
  // Reads one text field of "Manifest.mbdb" at `at` in its bytes (see MbdbIndex::ReadField): the
  // field as it lies there, which the caller cleans before it enters the tree.
  static std::string_view ReadStringFrom(std::string_view records, std::size_t& at);

private:
  // Sets the tree's "/Device Name" and, when the device has one, "/Last Backup Date".
  void PutDeviceKeys();
  void SetProgress(std::int64_t i, std::int64_t count);
  void CountFolders();
  void BookFailure(const FolderItemPtr& file, const std::string& p, const std::exception& failure);
  // The dictionaries of the folders a scan has put files in, by their paths ("/Files/HomeDomain/
  // Library"): the scan alone writes its tree, so a folder met once is where its next file goes.
  using FolderMemo = std::unordered_map<std::string, XmlNodeHandle, TextHash, std::equal_to<>>;
  static constexpr std::string_view kFilesPrefix = "/Files/";
  // As PutFileLeaf, for the path "/Files/" + key; with `folders`, the file's folder is looked up
  // there first and kept there once it is found.
  XmlNodeHandle PutFileLeafAt(const std::string& path, const std::string& itemName, FolderMemo* folders,
                              bool sameFile);
  // Sets the leaf "/Files/" + key to `itemName` and gives its node. A key with an empty part
  // (an empty domain or path, a path starting or ending with "/" or holding "//") would lead
  // back to the top of the tree, and a leaf put where the tree has a folder would replace the
  // folder's whole content: neither is set, nor is a key that runs through a file. A leaf that
  // another item holds already is taken over when `sameFile` says that item stands for the same
  // file (its "hash" goes with it: it was the other item's); otherwise it is kept (keys of two
  // files that meet once cleaned, "Home-Domain"/x and "Home/Domain"/x). nullptr, with the tree
  // unchanged, for those refused; the same item placed again gets its leaf.
  XmlNodeHandle PutFileLeaf(const std::string& key, const std::string& itemName, bool sameFile);

  // The file (its domain and path, as its record gives them) of each leaf a record placed, by
  // key: a later record of the same file takes the leaf over, one of another file does not.
  struct RecordFile {
    std::string domain;
    std::string path;
    bool operator==(const RecordFile&) const = default;
  };
  std::unordered_map<std::string, RecordFile> recordFiles_;
};

}  // namespace qrv
