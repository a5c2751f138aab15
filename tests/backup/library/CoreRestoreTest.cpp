// Restore marks on a file tree, the core items, and the selective clone compared file by file
// with its source.
#include <sys/stat.h>

#include <functional>

#include "LibraryTestSupport.h"
#include "backup/library/CoreRestoreMethods.h"
#include "fixtures/HostileFixtures.h"
#include "fixtures/UnwritableFixtures.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNodeList.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;
using namespace CoreRestoreMethods;

// HomeDomain/Library/SMS/sms.db and Parts/00/a.jpg (three folder levels), notes.db, and
// Calendar.sqlitedb in two domains; an empty folder.
constexpr const char* kTree =
    "<plist version=\"1.0\"><dict><key>Minitree</key><false/><key>Files</key><dict>"
    "<key>HomeDomain</key><dict><key>Library</key><dict>"
    "<key>SMS</key><dict><key>sms.db</key><string>h-sms</string>"
    "<key>Parts</key><dict><key>00</key><dict><key>a.jpg</key><string>h-a</string></dict></dict></dict>"
    "<key>Notes</key><dict><key>notes.db</key><string>h-notes</string></dict>"
    "<key>Calendar</key><dict><key>Calendar.sqlitedb</key><string>h-cal</string></dict>"
    "<key>Empty</key><dict/>"
    "<key>Other</key><dict><key>x.txt</key><string>h-x</string><key>y.txt</key><string>h-y</string></dict>"
    "</dict></dict>"
    "<key>MediaDomain</key><dict><key>Calendar.sqlitedb</key><string>m-cal</string></dict>"
    "</dict></dict></plist>";

// The fixture runs the restore marks on a tree parsed from a literal, with no backup files behind
// it. A mark is the attribute restore="Y" on a value element: the string of a file or the dict of
// a folder. The methods under test act on the current device, so UseTree has to run before them.
class CoreRestoreTest : public LibraryTest {
protected:
  // The device gets an empty sandbox folder, and its tree is put in by hand instead of being built
  // from that folder. Minitree is false in the literal, the same value a tree from
  // makeFileTree(false) carries. main.current is set last, when the device already has its tree.
  void UseTree(const std::string& xml = kTree) {
    device = std::make_shared<qrvDevice>();
    device->BackupFolder(Item(Sandbox::NewFolder("marks")));
    auto document = std::make_shared<XmlDocument>();
    document->LoadXml(xml);
    device->SetFileTree(std::make_shared<bplist>(document));
    main.current = device;
  }

  // For a file this gives the key element, for a folder its dict. The toggle has to cope with both
  // kinds of node.
  XmlNodePtr Node(const std::string& path) { return device->Util_GetFileTreeNode(path); }

  // The mark is read from the value element at the path, not from the key element that Node
  // returns for a file. A path without a node counts as unmarked.
  bool Marked(const std::string& path) {
    auto node = device->filetree()->Key(path, true).As<XmlNode>();
    return node && node->GetAttribute("restore") == "Y";
  }

  // The query sees string elements only, so marked folder dicts never appear here, although
  // CoreRestoreItemCount counts them. The names come in document order, which the expected lists
  // rely on.
  std::vector<std::string> MarkedStrings() {
    std::vector<std::string> names;
    auto tree = device->filetree();
    XmlNodeListPtr found = tree->DoXQL(tree->xmlplist->DocumentElement(), "//string[@restore='Y']");
    for (int i = 0; found && i < found->Length(); ++i) names.push_back(found->Item(i)->Value());
    return names;
  }

  qrvDevicePtr device;
};

TEST_F(CoreRestoreTest, ToggleFilesAndFolders) {
  UseTree();
  const std::string sms = "/Files/HomeDomain/Library/SMS/sms.db";
  // The toggle returns the new state, not success: true after the mark is set, false after it is
  // taken away.
  EXPECT_TRUE(Restore_ToggleFileNode(Node(sms)));
  EXPECT_TRUE(Marked(sms));
  EXPECT_FALSE(Restore_ToggleFileNode(Node(sms)));
  EXPECT_FALSE(Marked(sms));

  // A folder: its files at every depth, its own dict and its direct sub-folders' dicts.
  EXPECT_TRUE(Restore_ToggleFileNode(Node("/Files/HomeDomain/Library/SMS")));
  EXPECT_EQ(MarkedStrings(), (std::vector<std::string>{"h-sms", "h-a"}));
  EXPECT_TRUE(Marked("/Files/HomeDomain/Library/SMS"));
  EXPECT_TRUE(Marked("/Files/HomeDomain/Library/SMS/Parts"));
  EXPECT_FALSE(Marked("/Files/HomeDomain/Library/SMS/Parts/00"));
  // Four marks: the strings h-sms and h-a, and the dicts SMS and Parts. The dict 00 lies two
  // levels down and stays unmarked, though its file a.jpg is marked.
  EXPECT_EQ(CoreRestoreItemCount(device), 4);
  EXPECT_TRUE(AreAllChildrenFlagged(Node("/Files/HomeDomain/Library/SMS")));
  // An empty folder counts as fully flagged, since no child of it is unmarked. Library fails
  // because Notes, Other and more below it have no marks, and a file gives false even while it is
  // marked itself.
  EXPECT_TRUE(AreAllChildrenFlagged(Node("/Files/HomeDomain/Library/Empty")));
  EXPECT_FALSE(AreAllChildrenFlagged(Node("/Files/HomeDomain/Library")));
  EXPECT_FALSE(AreAllChildrenFlagged(Node(sms)));

  // Files marked one by one leave the folder unmarked; toggling the folder marks it, again
  // unmarks it with all below.
  const std::string other = "/Files/HomeDomain/Library/Other";
  Restore_ToggleFileNode(Node(other + "/x.txt"));
  Restore_ToggleFileNode(Node(other + "/y.txt"));
  EXPECT_TRUE(AreAllChildrenFlagged(Node(other)));
  // The folder's own mark decides the direction, not those of its children. Both files are marked
  // here but the dict is not, so the first toggle returns true and marks it; the second finds the
  // mark and clears the dict and both files.
  EXPECT_TRUE(Restore_ToggleFileNode(Node(other)));
  EXPECT_FALSE(Restore_ToggleFileNode(Node(other)));
  EXPECT_FALSE(Marked(other + "/x.txt"));
  EXPECT_FALSE(Marked(other + "/y.txt"));

  // The folder's key element instead of its dict: the dict alone changes.
  XmlNodePtr key = Node(other)->PreviousSibling();
  // In a property list the key stands directly before its value, and the literal has no white
  // space between elements, so the previous sibling of the dict is the key "Other". Given a key,
  // the toggle marks only the value next to it, which is what a single file needs, but for a
  // folder leaves x.txt and y.txt alone.
  EXPECT_TRUE(Restore_ToggleFileNode(key));
  EXPECT_TRUE(Marked(other));
  EXPECT_FALSE(Marked(other + "/x.txt"));
}

TEST_F(CoreRestoreTest, CoreItemsReplaceTheSelection) {
  UseTree();
  // This mark lies outside the core items. It has to be gone from the list below, which shows that
  // the selection is replaced and not added to.
  Restore_ToggleFileNode(Node("/Files/HomeDomain/Library/Other/x.txt"));
  Restore_SetCoreItems();
  // h-a is here because the whole SMS folder is marked with its attachments, and the calendar is
  // found in both domains. h-x, marked by hand before, is missing.
  EXPECT_EQ(MarkedStrings(), (std::vector<std::string>{"h-sms", "h-a", "h-notes", "h-cal", "m-cal"}));
  EXPECT_TRUE(Marked("/Files/HomeDomain/Library/SMS"));
  Restore_ClearAllItems();
  EXPECT_EQ(CoreRestoreItemCount(device), 0);
}

TEST_F(CoreRestoreTest, MenuActionsAskFirst) {
  UseTree();
  // The scripted answer is what the question gets back. After "Cancel" the action still returns
  // true, but no mark is set and marksChanged does not move, so a listener is not told of a change
  // that did not happen.
  main.answers = {"Cancel"};
  EXPECT_TRUE(CoreRestoreCore_Action());
  EXPECT_EQ(CoreRestoreItemCount(device), 0);
  EXPECT_EQ(main.marksChanged, 0);
  ASSERT_EQ(main.alerts.size(), 1u);
  // An alert is kept as its text followed by its buttons. The doubled backslash puts a literal
  // backslash and an "n" between title and message, two characters and not a line break.
  EXPECT_EQ(main.alerts[0],
            (std::vector<std::string>{"CoreRestore\\nSelect only SMS, Notes, Calls, Contacts and Calendars",
                                      "Cancel", "OK"}));

  main.answers = {"OK"};
  EXPECT_TRUE(CoreRestoreCore_Action());
  EXPECT_GT(CoreRestoreItemCount(device), 0);
  EXPECT_EQ(main.marksChanged, 1);

  main.answers = {"OK"};
  EXPECT_TRUE(CoreRestoreClear_Action());
  EXPECT_EQ(CoreRestoreItemCount(device), 0);
  EXPECT_EQ(main.marksChanged, 2);

  main.alerts.clear();
  // The clear action just before left no marks, so the create action stops at one alert that has
  // "OK" as its only button. The alerts are emptied first so that the earlier questions do not
  // count.
  EXPECT_TRUE(CoreRestoreCreate_Action());
  ASSERT_EQ(main.alerts.size(), 1u);
  EXPECT_EQ(main.alerts[0], (std::vector<std::string>{"No items have been selected for restore", "OK"}));
}

// --- The clone ------------------------------------------------------------------------------

class CloneTest : public LibraryTest {
protected:
  // Loads the backup, builds the full tree and makes the device current. Marks live in that tree,
  // so Mark may be called only after this; building the tree again would start without them.
  qrvDevicePtr Current(const fs::path& folder) {
    qrvDevicePtr device = Load(folder);
    device->makeFileTree(false);
    main.current = device;
    return device;
  }

  // This toggles, so a second call for the same path would take the mark away and fail the
  // assertion. A fatal failure here leaves only this helper, and the calling test goes on.
  void Mark(const qrvDevicePtr& device, const std::string& path) {
    ASSERT_TRUE(Restore_ToggleFileNode(device->Util_GetFileTreeNode(path))) << path;
  }

  // Finds the clone by the "-CR-" in its folder name. With no clone the count check fails and an
  // empty path comes back, so front() is never called on an empty vector. The count of one holds
  // only if the root has no clone from an earlier pass, which is why looping tests empty the root
  // first.
  fs::path OnlyClone() {
    std::vector<fs::path> clones;
    for (const auto& entry : fs::directory_iterator(app.Root())) {
      if (entry.path().filename().string().find("-CR-") != std::string::npos) clones.push_back(entry.path());
    }
    EXPECT_EQ(clones.size(), 1u);
    return clones.empty() ? fs::path() : clones.front();
  }
};

TEST_F(CloneTest, ClonesHoldTheMarkedRecordsOfEachForm) {
  ScopedPinnedNow now(1300000000.0);  // 2011-03-13 07:06:40 UTC
  struct Case {
    BackupForm form;
    std::string version;
    std::string clonedVersion;
    std::string build;
  };
  // The clone's version depends on the source's: 4.2.1 and 3.1.3 both become 3.0 with build 7A347,
  // 2.2.1 becomes 1.0 with 1A543a, and 5.0 keeps its own. The first three rows also cover one
  // record form each.
  const std::vector<Case> cases = {
      {BackupForm::Mbdb, "4.2.1", "3.0", "7A347"},
      {BackupForm::InfoRecord, "3.1.3", "3.0", "7A347"},
      {BackupForm::InlineRecord, "2.2.1", "1.0", "1A543a"},
      {BackupForm::Mbdb, "5.0", "5.0", "Not Found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // The clock is pinned and the identifier is the same in each pass, so a clone left from the
    // pass before would have the very name of the next one.
    fs::remove_all(app.Root());
    const std::string id = "6666666666666666666666666666666666666666";
    BackupBuilder b(app.Root() / id, c.form);
    // The last argument chooses a binary Info.plist, here for the InfoRecord form only. The check
    // further down expects the clone's list to be binary exactly when the source's list is.
    b.Info("Phone", id, c.version, 300000000, c.form == BackupForm::InfoRecord);
    b.Add("HomeDomain", "Library/SMS/sms.db", "sms bytes");
    b.Add("HomeDomain", "Library/Notes/notes.db", "notes bytes");
    b.Add("MediaDomain", "Library/SMS/Parts/00/1.jpg", "unmarked");
    b.Manifest(ManifestOptions{});
    const fs::path source = b.Write();
    // Taken before the device is loaded, so the comparison at the end covers loading, building the
    // tree and marking as well as the cloning.
    const Fingerprint before = FingerprintOf(source);

    qrvDevicePtr device = Current(source);
    Mark(device, "/Files/HomeDomain/Library/SMS/sms.db");
    Mark(device, "/Files/HomeDomain/Library/Notes/notes.db");
    // "OK" lets the clone start and "Cancel" answers the question after it, so nothing is revealed
    // and main.revealed stays empty. The test that answers "OK" twice gets one revealed folder.
    main.answers = {"OK", "Cancel"};
    main.covers.clear();
    main.statuses.clear();
    Restore_CreateBackup();

    const fs::path clone = OnlyClone();
    EXPECT_EQ(clone.filename().string(), id + "-CR-20110313-070640");
    // Every file of the clone but its Info.plist is a byte copy of the file of that name in the
    // source; the marked records (and data files) are all there, the unmarked one is not.
    std::vector<std::string> expected = {"Info.plist", "Manifest.plist"};
    // How many files a marked record brings depends on the form: Mbdb has one file under the bare
    // hash, InfoRecord a pair of .mdinfo and .mddata, and the inline form a single .mdbackup that
    // holds both record and data.
    for (const char* path : {"Library/SMS/sms.db", "Library/Notes/notes.db"}) {
      const std::string stem = HashedName("HomeDomain", path);
      if (c.form == BackupForm::Mbdb) {
        expected.push_back(stem);
      } else if (c.form == BackupForm::InfoRecord) {
        expected.push_back(stem + ".mdinfo");
        expected.push_back(stem + ".mddata");
      } else {
        expected.push_back(stem + ".mdbackup");
      }
    }
    if (c.form == BackupForm::Mbdb) {
      expected.push_back("Manifest.mbdb");
      expected.push_back("Manifest.mbdx");
    }
    // The vectors are compared position by position and the hashed names were pushed in no useful
    // order, so the expected names are sorted to match the listing.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(EntryNames(clone), expected);
    for (const std::string& name : EntryNames(clone)) {
      if (name != "Info.plist") {
        EXPECT_EQ(ReadFile(clone / name), ReadFile(source / name)) << name;
      }
    }
    bplist info(Item(clone / "Info.plist"), false);
    EXPECT_EQ(info.KeyValue("Display Name").StringValue(), "Phone CR [20110313-070640]");
    // The two identifiers carry the time stamp without the "CR" that the folder name has: the
    // folder ends in -CR-20110313-070640, the identifiers in -20110313-070640. The display name
    // puts the same stamp in brackets.
    EXPECT_EQ(info.KeyValue("Target Identifier").StringValue(), id + "-20110313-070640");
    EXPECT_EQ(info.KeyValue("Unique Identifier").StringValue(), id + "-20110313-070640");
    EXPECT_TRUE(info.KeyValue("QRVCoreRestore").BooleanValue());
    EXPECT_EQ(info.KeyValue("Product Version").StringValue(), c.clonedVersion);
    EXPECT_EQ(info.KeyValue("Build Version").StringValue(), c.build);
    EXPECT_EQ(ReadFile(clone / "Info.plist").substr(0, 6) == "bplist", c.form == BackupForm::InfoRecord);

    // The clone is no device; the source is unchanged; the cover came down.
    EXPECT_FALSE(Load(clone)->info);
    EXPECT_EQ(FingerprintDiff(before, FingerprintOf(source)), std::vector<std::string>{});
    ASSERT_FALSE(main.covers.empty());
    // The cover goes up for the work and its last recorded state must be down. The last status is
    // the number 0, which ends the progress texts.
    EXPECT_FALSE(main.covers.back());
    EXPECT_EQ(main.statuses.back(), Variant(0));
    EXPECT_TRUE(main.revealed.empty());
  }
}

// The clone's name is the device's name as it was typed, with its mark: any reader of property
// lists reads it whole from the clone's Info.plist, in either form.
TEST_F(CloneTest, TheCloneKeepsTheNameAsTyped) {
  ScopedPinnedNow now(1300000000.0);  // 2011-03-13 07:06:40 UTC
  const std::string id = "6666666666666666666666666666666666666666";
  // The lists are collected over all passes and read by Python in one go after the loop. Each pass
  // empties the root, so each Info.plist is first copied to a sandbox folder outside it.
  std::vector<fs::path> written;
  std::vector<std::string> expected;
  for (const bool binary : {false, true}) {
    for (const TypedName& typed : TypedNames()) {
      SCOPED_TRACE(typed.name + (binary ? " (binary)" : " (XML)"));
      fs::remove_all(app.Root());
      BackupBuilder b(app.Root() / id, binary ? BackupForm::InfoRecord : BackupForm::Mbdb);
      b.Info("Phone", id, "4.2.1", 300000000, binary);
      b.Add("HomeDomain", "Library/SMS/sms.db", "sms bytes");
      b.Manifest(ManifestOptions{});
      qrvDevicePtr device = Current(b.Write());
      // The source's list says "Phone"; the typed name is given to the loaded device afterwards.
      // The clone therefore has to take its name from the device object and not from the list it
      // copies.
      device->name(typed.name);
      Mark(device, "/Files/HomeDomain/Library/SMS/sms.db");
      main.answers = {"OK", "Cancel"};
      Restore_CreateBackup();
      const fs::path info = OnlyClone() / "Info.plist";
      ASSERT_TRUE(fs::exists(info));
      EXPECT_EQ(ReadFile(info).starts_with("bplist"), binary);
      written.push_back(Sandbox::NewFolder("clone") / "Info.plist");
      fs::copy_file(info, written.back());
      expected.push_back(typed.name + " CR [20110313-070640]");
    }
  }
  // The skip stands after the loop, so the clones are still made and their list form is still
  // checked on a machine without Python; only the comparison of names is left out.
  if (!HavePython()) GTEST_SKIP() << "python3 with plistlib is not available";
  EXPECT_EQ(PlistlibDisplayNames(written), expected);
}

// A name as the device's binary Info.plist holds it, written there by another writer: the clone's
// name is that name with its mark, and the clone's list keeps the other keys that hold it.
TEST_F(CloneTest, TheCloneOfANameReadFromABinaryListKeepsIt) {
  ScopedPinnedNow now(1300000000.0);  // 2011-03-13 07:06:40 UTC
  const std::string id = "6666666666666666666666666666666666666666";
  std::vector<fs::path> written;
  std::vector<std::string> names;
  std::vector<std::string> marked;
  for (const TypedName& typed : TypedNames()) {
    SCOPED_TRACE(typed.name);
    fs::remove_all(app.Root());
    BackupBuilder b(app.Root() / id, BackupForm::Mbdb);
    // Here the typed name goes into the source's binary list and is read back through the device,
    // unlike the test above, which sets it on the loaded device.
    b.Info(typed.name, id, "4.2.1", 300000000, true);
    b.Add("HomeDomain", "Library/SMS/sms.db", "sms bytes");
    qrvDevicePtr device = Current(b.Write());
    EXPECT_EQ(device->name(), typed.name);
    Mark(device, "/Files/HomeDomain/Library/SMS/sms.db");
    main.answers = {"OK", "Cancel"};
    Restore_CreateBackup();
    const fs::path info = OnlyClone() / "Info.plist";
    ASSERT_TRUE(fs::exists(info));
    written.push_back(Sandbox::NewFolder("clone") / "Info.plist");
    fs::copy_file(info, written.back());
    names.push_back(typed.name);
    marked.push_back(typed.name + " CR [20110313-070640]");
  }
  if (!HavePython()) GTEST_SKIP() << "python3 with plistlib is not available";
  EXPECT_EQ(PlistlibDisplayNames(written), marked);
  // Only the display name gets the mark. "Device Name" holds the same text in the source and must
  // reach the clone without it.
  EXPECT_EQ(PlistlibValues(written, "Device Name"), names);
}

TEST_F(CloneTest, TotalCountsRecordAndDataAndEncryptedEntriesAreSkipped) {
  const std::string id = "5656565656565656565656565656565656565656";
  BackupBuilder b(app.Root() / id, BackupForm::InfoRecord);
  b.Info("Phone", id, "3.1.3");
  b.Add("HomeDomain", "Library/SMS/sms.db", std::string(500, 's'));
  b.Add("HomeDomain", "Library/Notes/notes.db", "secret", true);
  const fs::path source = b.Write();
  qrvDevicePtr device = Current(source);
  Mark(device, "/Files/HomeDomain/Library/SMS/sms.db");
  // The encrypted record is in the tree under its record name only as a bad file; mark it by
  // hand as a marked string element.
  auto tree = device->filetree();
  // The tree holds the record's file name as the value of the string. Setting the key creates that
  // element, and only then can the mark be put on it.
  const std::string cryptRecord = HashedName("HomeDomain", "Library/Notes/notes.db") + ".mdinfo";
  tree->SetKey("/Files/HomeDomain/Library/Notes/notes.db", Variant(cryptRecord));
  tree->Key("/Files/HomeDomain/Library/Notes/notes.db", true).As<XmlNode>()->SetAttribute("restore", "Y");

  main.answers = {"OK", "OK"};
  main.statuses.clear();
  Restore_CreateBackup();
  const fs::path clone = OnlyClone();
  const std::string smsRecord = HashedName("HomeDomain", "Library/SMS/sms.db") + ".mdinfo";
  EXPECT_TRUE(fs::exists(clone / smsRecord));
  EXPECT_FALSE(fs::exists(clone / cryptRecord));
  EXPECT_TRUE(Logged("qrvDevice.selectiveClone skipped encrypted " + cryptRecord));
  // The total adds the SMS record, its 500 bytes of data and the encrypted record file. The data
  // file of the encrypted entry is not in the sum.
  const auto total = static_cast<std::int64_t>(fs::file_size(source / smsRecord) + 500 +
                                               fs::file_size(source / cryptRecord));
  bool shown = false;
  // Statuses mix numbers, such as the closing 0, with texts. The type is tested first, and the
  // total is looked for as a decimal string among all of them, since other texts may come before
  // or after it.
  for (const Variant& status : main.statuses) {
    if (status.Type() == Variant::TypeString && status.StringValue() == std::to_string(total)) shown = true;
  }
  EXPECT_TRUE(shown) << "the byte total of records and data files";
  EXPECT_EQ(main.revealed, std::vector<std::string>{app.Root().parent_path().string()});
}

TEST_F(CloneTest, CancelAndFailureTakeTheCoverAway) {
  const std::string id = "5757575757575757575757575757575757575757";
  BackupBuilder b(app.Root() / id, BackupForm::Mbdb);
  b.Info("Phone", id, "4.0");
  b.Add("HomeDomain", "Library/SMS/sms.db", "x");
  const fs::path source = b.Write();
  qrvDevicePtr device = Current(source);
  Mark(device, "/Files/HomeDomain/Library/SMS/sms.db");

  main.answers = {"Cancel"};
  Restore_CreateBackup();
  // The cover goes up before the question is asked, so a cancel has to take it down too. The one
  // entry counted below is the source folder itself.
  ASSERT_EQ(main.covers, (std::vector<bool>{true, false}));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(app.Root())) ++entries;
  EXPECT_EQ(entries, 1u) << "nothing written";

  // The source's information list is gone: the clone fails after the question.
  fs::remove(source / "Info.plist");
  // The tree and its mark are already in memory, so removing the list does not touch the
  // selection: the question is still asked and the failure comes from the cloning. The covers are
  // emptied so that the same pair, up then down, is checked for this run alone.
  main.covers.clear();
  main.answers = {"OK"};
  Restore_CreateBackup();
  EXPECT_TRUE(Logged("! EXCEPTION Restore_CreateBackup"));
  EXPECT_EQ(main.covers, (std::vector<bool>{true, false}));
}

// A clone that cannot be written whole (here a full disk) is no clone: nothing of it stays in the
// backup root, where the synchronisation software could restore it, and the user is told.
TEST_F(CloneTest, AFailedCloneLeavesNothingAndSaysSo) {
  const std::string id = "5959595959595959595959595959595959595959";
  // The source lies outside the backup root, because the limit below is put on the root. It stays
  // readable, and the root shows nothing but what the clone leaves.
  BackupBuilder b(Sandbox::NewFolder("clone-source") / id, BackupForm::InfoRecord);
  b.Info("Phone", id, "3.1.3");
  for (const char* path :
       {"Library/SMS/sms.db", "Library/Notes/notes.db", "Library/CallHistory/call_history.db"})
    b.Add("HomeDomain", path, std::string(48 * 1024, 'x'));
  const fs::path source = b.Write();
  const Fingerprint before = FingerprintOf(source);
  qrvDevicePtr device = Current(source);
  for (const char* path :
       {"Library/SMS/sms.db", "Library/Notes/notes.db", "Library/CallHistory/call_history.db"})
    Mark(device, std::string("/Files/HomeDomain/") + path);
  const auto rootEntries = [&] {
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(app.Root()))
      entries.push_back(entry.path().filename().string());
    return entries;
  };
  // A disk too small for the three files, or no file of a clone larger than 40 KiB.
  FullDisk disk(app.Root(), 80 * 1024, 40 * 1024);
  if (!disk.Active()) GTEST_SKIP() << "no way to fill a disk: " << disk.Why();
  // Listed when the limit is already in place, so anything the disk itself puts into the root is
  // part of the baseline and is not taken for a remnant of the clone.
  const std::vector<std::string> there = rootEntries();
  main.answers = {"OK", "OK"};
  main.alerts.clear();
  Restore_CreateBackup();
  EXPECT_EQ(rootEntries(), there) << disk.How();
  ASSERT_FALSE(main.alerts.empty());
  EXPECT_TRUE(main.alerts.back().at(0).starts_with("CoreRestore\\nThe custom backup could not be written"))
      << main.alerts.back().at(0);
  EXPECT_TRUE(main.revealed.empty());
  EXPECT_TRUE(Logged("! EXCEPTION Restore_CreateBackup"));
  EXPECT_EQ(FingerprintDiff(before, FingerprintOf(source)), std::vector<std::string>{});
}

// A clone holds files only: a marked record that is a link, inside the backup or leading out of
// it, is not copied as a link (nor read through).
TEST_F(CloneTest, LinksAreNeverCopiedIntoAClone) {
  const std::string id = "6060606060606060606060606060606060606060";
  BackupBuilder b(app.Root() / id, BackupForm::Mbdb);
  b.Info("Phone", id, "4.2.1");
  b.Add("HomeDomain", "Library/SMS/sms.db", "sms bytes");
  b.Add("HomeDomain", "Library/Notes/notes.db", "notes bytes");
  b.Manifest(ManifestOptions{});
  const fs::path source = b.Write();
  const fs::path outside = Sandbox::NewFolder("users-own") / "secret.db";
  WriteFile(outside, "the user's own file");
  const fs::path linked = source / b.ItemName("HomeDomain", "Library/Notes/notes.db");
  fs::remove(linked);
  // The name of the record's data file now leads to a file outside the backup. The swap comes
  // before the device is loaded, so the tree is built with the link in place; the key is then set
  // and marked by hand, so the clone meets it whatever the builder made of it.
  fs::create_symlink(outside, linked);
  qrvDevicePtr device = Current(source);
  Mark(device, "/Files/HomeDomain/Library/SMS/sms.db");
  auto tree = device->filetree();
  tree->SetKey("/Files/HomeDomain/Library/Notes/notes.db", Variant(linked.filename().string()));
  tree->Key("/Files/HomeDomain/Library/Notes/notes.db", true).As<XmlNode>()->SetAttribute("restore", "Y");
  main.answers = {"OK", "Cancel"};
  main.statuses.clear();
  Restore_CreateBackup();
  const fs::path clone = OnlyClone();
  for (const auto& entry : fs::directory_iterator(clone)) {
    // symlink_status looks at the entry itself. Plain status would follow a link and report its
    // target as a regular file, and a copied link would pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry.path()))) << entry.path();
    EXPECT_NE(ReadFile(entry.path()), "the user's own file") << entry.path();
  }
  EXPECT_TRUE(fs::exists(clone / b.ItemName("HomeDomain", "Library/SMS/sms.db")));
  EXPECT_TRUE(Logged("qrvDevice.selectiveClone skipped the link " + linked.filename().string()));
  // The byte total counts what the clone copies: the user's file the link leads to is no part
  // of it.
  for (const Variant& status : main.statuses) {
    if (status.Type() == Variant::TypeString && !status.StringValue().empty()) {
      // "sms bytes" has 9 characters, so each non-empty status text must be "9". The Mbdb form has
      // no record file of its own that would add to the sum.
      EXPECT_EQ(status.StringValue(), std::to_string(std::string("sms bytes").size()));
    }
  }
}

// A marked record whose data file the backup may not hold (a link out of it, a pipe, a folder)
// would be cloned as a record without its bytes: the clone fails instead, naming the record,
// leaves nothing in the backup root and never reads through the link or opens the pipe.
TEST_F(CloneTest, ARecordWhoseDataFileIsRefusedFailsTheClone) {
  const fs::path outside = Sandbox::NewFolder("users-own") / "secret.db";
  WriteFile(outside, "the user's own file");
  // Each case puts something else in the place of the data file. A pipe without a writer blocks
  // whoever opens it for reading, so code that opened it would hang this test instead of failing
  // it. The assertion inside the lambda needs a lambda that returns void.
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> cases = {
      {"a link", [&](const fs::path& data) { fs::create_symlink(outside, data); }},
      {"a pipe", [](const fs::path& data) { ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0); }},
      {"a folder", [](const fs::path& data) { fs::create_directory(data); }},
  };
  for (const auto& [what, replace] : cases) {
    SCOPED_TRACE(what);
    fs::remove_all(app.Root());
    const std::string id = "6161616161616161616161616161616161616161";
    BackupBuilder b(app.Root() / id, BackupForm::InfoRecord);
    b.Info("Phone", id, "3.1.3");
    b.Add("HomeDomain", "Library/SMS/sms.db", "sms bytes");
    b.Add("HomeDomain", "Library/Notes/notes.db", "notes bytes");
    const fs::path source = b.Write();
    const std::string stem = HashedName("HomeDomain", "Library/Notes/notes.db");
    // The old data file must go first, since a link, pipe or folder cannot be made under a name
    // already in use. The .mdinfo record stays, so only the data is missing.
    fs::remove(source / (stem + ".mddata"));
    replace(source / (stem + ".mddata"));
    // Taken after the swap, so the swap itself is no difference; what is compared is only what
    // loading and the failed clone do.
    const Fingerprint before = FingerprintOf(source);
    qrvDevicePtr device = Current(source);
    Mark(device, "/Files/HomeDomain/Library/SMS/sms.db");
    auto tree = device->filetree();
    tree->SetKey("/Files/HomeDomain/Library/Notes/notes.db", Variant(stem + ".mdinfo"));
    tree->Key("/Files/HomeDomain/Library/Notes/notes.db", true).As<XmlNode>()->SetAttribute("restore", "Y");

    main.answers = {"OK", "OK"};
    main.alerts.clear();
    Restore_CreateBackup();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(app.Root()))
      left.push_back(entry.path().filename().string());
    // The SMS record is sound and marked too, yet it does not stay behind: one refused data file
    // drops the whole clone. Only the source's folder remains in the root.
    EXPECT_EQ(left, std::vector<std::string>{id}) << "nothing of the clone is left";
    ASSERT_FALSE(main.alerts.empty());
    EXPECT_TRUE(main.alerts.back().at(0).starts_with("CoreRestore\\nThe custom backup could not be written"))
        << main.alerts.back().at(0);
    EXPECT_NE(main.alerts.back().at(0).find(stem + ".mdinfo"), std::string::npos) << main.alerts.back().at(0);
    EXPECT_TRUE(main.revealed.empty());
    EXPECT_EQ(FingerprintDiff(before, FingerprintOf(source)), std::vector<std::string>{});
  }
}

TEST_F(CloneTest, AppendBackupFileWritesBothRecordForms) {
  const fs::path folder = Sandbox::NewFolder("append");
  BackupBuilder(folder, BackupForm::InfoRecord)
      .Info("Phone", "5858585858585858585858585858585858585858", "3.1")
      .Write();
  qrvDevicePtr device = Load(folder);
  auto data = std::make_shared<BinaryStream>(std::string("payload"));
  // Without a domain the record becomes one .mdbackup file named by the SHA-1 of the path alone.
  // With a domain, as in the next call, the hash is taken over "HomeDomain-Library/b.txt" and a
  // pair of .mdinfo and .mddata is written.
  device->Util_AppendBackupFile("Library/a.txt", "", data, false);
  device->Util_AppendBackupFile("Library/b.txt", "HomeDomain", data, false);
  const fs::path inlineRecord = folder / (HexText(Sha1("Library/a.txt")) + ".mdbackup");
  const std::string stem = HexText(Sha1("HomeDomain-Library/b.txt"));
  ASSERT_TRUE(fs::exists(inlineRecord));
  EXPECT_EQ(ReadFile(folder / (stem + ".mddata")), "payload");
  ASSERT_TRUE(fs::exists(folder / (stem + ".mdinfo")));

  QRVmdbackup readBack(Item(folder / (stem + ".mdinfo")), "");
  EXPECT_TRUE(readBack.IsValid);
  EXPECT_EQ(readBack.Path(), "Library/b.txt");
  EXPECT_EQ(readBack.Domain(), "HomeDomain");
  QRVmdbackup inlineBack(Item(inlineRecord), "");
  EXPECT_EQ(inlineBack.Path(), "Library/a.txt");

  const Fingerprint before = FingerprintOf(folder);
  // The record for this path and domain exists by now. The second call with other bytes must leave
  // the folder as it is, so "payload" is not replaced by "new".
  device->Util_AppendBackupFile("Library/b.txt", "HomeDomain",
                                std::make_shared<BinaryStream>(std::string("new")), false);
  EXPECT_EQ(FingerprintDiff(before, FingerprintOf(folder)), std::vector<std::string>{});
}

}  // namespace
}  // namespace qrv::test
