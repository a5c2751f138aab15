// The device record and its loading: identity, versions, formats, encryption, archive rows.
#include "LibraryTestSupport.h"
#include "fixtures/SqliteFixture.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

using Entries = std::vector<std::pair<std::string, PlistValue>>;

// Writes a folder holding nothing but an XML Info.plist. Tests that need a manifest or a cache
// file add it to the returned folder before calling Load, since loading looks at what lies there
// at that moment.
fs::path WriteInfoFolder(const Entries& info, const std::string& stem = "dev") {
  const fs::path folder = Sandbox::NewFolder(stem);
  WriteFile(folder / "Info.plist", XmlPlistText(PlistValue::Dict(info)));
  return folder;
}

// The entry order matters: ArchiveRowKeptAcrossLoads replaces the identifier through index 1. The
// date counts seconds from 1 January 2001, so 300000000 is 3472 days and 19200 seconds, or
// 2010-07-05 05:20:00, the stamp other tests expect.
Entries BasicInfo(const std::string& version) {
  Entries info = {{"Display Name", PlistValue::String("Phone")},
                  {"Target Identifier", PlistValue::String("0123456789012345678901234567890123456789")},
                  {"Last Backup Date", PlistValue::Date(300000000)}};
  // An empty version leaves the key out altogether, so the "" case of the version test covers a
  // missing key and not an empty value.
  if (!version.empty()) info.emplace_back("Product Version", PlistValue::String(version));
  return info;
}

class DeviceRecordTest : public LibraryTest {};

TEST_F(DeviceRecordTest, VersionTextAndNumber) {
  struct Case {
    std::string version;
    std::string text;
    std::int32_t number;
  };
  const std::vector<Case> cases = {
      {"3.1.2", "3.1.2", 30102},       {"3.1", "3.1", 30100},     {"10.2", "10.2", 100200}, {"4", "4", 4},
      {"4.3.1.1", "4.3.1.1", 4030101}, {"2.2.1", "2.2.1", 20201}, {"", "Not Found", 0}};
  for (const Case& c : cases) {
    qrvDevicePtr device = Load(WriteInfoFolder(BasicInfo(c.version)));
    // A null info means the folder was not accepted as a device, which would make the version
    // checks below meaningless.
    ASSERT_TRUE(device->info) << c.version;
    EXPECT_EQ(device->versionStr(), c.text) << c.version;
    EXPECT_EQ(device->versionInt(), c.number) << c.version;
  }
}

TEST_F(DeviceRecordTest, EncryptionFlagFromManifest) {
  struct Case {
    std::string label;
    std::optional<PlistValue> flag;  // nullopt: no key; no manifest at all when `manifest` is false
    bool manifest;
    bool encrypted;
    std::string log;
    // An older manifest also holds the whole file list as one data value, which the flag is read
    // beside.
    bool fileList = false;
  };
  // Integer 1 and boolean true count as encrypted; integer 2 does not, so the flag is not a plain
  // non-zero test. A missing key and a missing manifest both mean not encrypted, but each leaves
  // its own log line, which is how the cases are told apart.
  const std::vector<Case> cases = {
      {"integer 1", PlistValue::Integer(1), true, true, "qrvDevice.initDevice Enc Manifest=YES"},
      {"integer 0", PlistValue::Integer(0), true, false, "qrvDevice.initDevice Enc Manifest=NO"},
      {"integer 2", PlistValue::Integer(2), true, false, "qrvDevice.initDevice Enc Manifest=NO"},
      {"boolean true", PlistValue::Boolean(true), true, true, "qrvDevice.initDevice Enc Manifest=YES"},
      {"true beside the file list", PlistValue::Boolean(true), true, true,
       "qrvDevice.initDevice Enc Manifest=YES", true},
      {"no key beside the file list", std::nullopt, true, false, "qrvDevice.initDevice Enc No Key", true},
      {"no key", std::nullopt, true, false, "qrvDevice.initDevice Enc No Key"},
      {"no manifest", std::nullopt, false, false, "qrvDevice.initDevice Enc No Manifest"},
  };
  for (const Case& c : cases) {
    // The log is emptied for each case, as several cases expect the same line and one left by an
    // earlier case would satisfy the check.
    log.Clear();
    const fs::path folder = WriteInfoFolder(BasicInfo("3.1.2"));
    if (c.manifest) {
      Entries manifest;
      if (c.fileList) {
        // The embedded list carries an IsEncrypted entry of its own, set to true. The case without
        // a top-level key must still log "Enc No Key", which fails if the lookup ever strays into
        // the nested data.
        manifest.emplace_back(
            "Data", PlistValue::Data(BinaryPlistBytes(PlistValue::Dict(
                        {{"Files", PlistValue::Dict({{"IsEncrypted", PlistValue::Boolean(true)}})}}))));
      }
      if (c.flag) manifest.emplace_back("IsEncrypted", *c.flag);
      WriteFile(folder / "Manifest.plist", BinaryPlistBytes(PlistValue::Dict(manifest)));
    }
    // Loading an encrypted backup replaces the version in memory with "Encrypted". Comparing the
    // bytes before and after shows that this replacement does not reach the file.
    const std::string before = ReadFile(folder / "Info.plist");
    qrvDevicePtr device = Load(folder);
    EXPECT_EQ(device->IsEncrypted, c.encrypted) << c.label;
    EXPECT_TRUE(Logged(c.log)) << c.label;
    if (c.encrypted) {
      EXPECT_EQ(device->versionStr(), "Encrypted") << c.label;
      EXPECT_EQ(device->versionInt(), 0) << c.label;
    }
    EXPECT_EQ(ReadFile(folder / "Info.plist"), before) << c.label;
  }
}

TEST_F(DeviceRecordTest, IdentityFallbacks) {
  // Only the version is present, so identifier and name must both come from their fallbacks while
  // the folder still loads as a device.
  const fs::path folder = WriteInfoFolder({{"Product Version", PlistValue::String("3.0")}});
  qrvDevicePtr device = Load(folder);
  ASSERT_TRUE(device->info);
  const std::string id = device->identifier();
  EXPECT_TRUE(id.starts_with("Not Found")) << id;
  // The fallback identifier is longer than the bare "Not Found": something is appended to it.
  EXPECT_GT(id.size(), std::string("Not Found").size());
  // The identifier is settled on first reading. Changing the key in the list afterwards must not
  // alter it, a rule the harvest also relies on when it files a device under another key.
  device->info->SetKey("/Target Identifier", Variant("later"));
  EXPECT_EQ(device->identifier(), id);
  EXPECT_EQ(device->name(), "Untitled");

  auto date = std::make_shared<Date>(2010, 5, 3, 14, 22, 5);
  // Month, day and time parts are padded to two digits, so 3 May becomes 0503 and the fifth second
  // 05. Stamps of equal width sort by time as plain text.
  EXPECT_EQ(qrvDevice::identifierdate(date), "20100503-142205");
  EXPECT_THROW(qrvDevice::identifierdate(nullptr), NilObjectException);
}

TEST_F(DeviceRecordTest, FoldersThatAreNoDevice) {
  Entries clone = BasicInfo("3.1.2");
  // This key alone turns an otherwise complete Info.plist into a folder that is no device.
  clone.emplace_back("QRVCoreRestore", PlistValue::Boolean(true));
  const fs::path cloneFolder = WriteInfoFolder(clone);
  WriteFile(cloneFolder / "0123456789012345678901234567890123456789.qrvdata", "cache");
  // With direct reading on, the cache file would be kept for any folder. Turning it off makes the
  // file's survival prove that loading stopped before the clean-up, and the empty table proves the
  // same for the archive row.
  buildSettings::File_enableDirectRead(false);
  EXPECT_FALSE(Load(cloneFolder)->info);
  EXPECT_TRUE(fs::exists(cloneFolder / "0123456789012345678901234567890123456789.qrvdata"));
  EXPECT_TRUE(app.data->Archive()->SQLSelect("SELECT * FROM devices")->RecordCount() == 0);

  // A folder without Info.plist yields a device with a null info and no exception, whereas a file
  // that is present but unreadable throws. Callers have to handle both outcomes.
  EXPECT_FALSE(Load(Sandbox::NewFolder("empty"))->info);

  const fs::path junk = Sandbox::NewFolder("junk");
  WriteFile(junk / "Info.plist", "this is no property list");
  EXPECT_THROW(Load(junk), UnsupportedFormatException);
}

TEST_F(DeviceRecordTest, FormatWarningAndCacheFile) {
  const fs::path mbdb = WriteInfoFolder(BasicInfo("4.3.5"));
  WriteFile(mbdb / "Manifest.mbdb", "mbdb\x05");
  WriteFile(mbdb / "0123456789012345678901234567890123456789.qrvdata", "cache");
  qrvDevicePtr device = Load(mbdb);
  EXPECT_EQ(device->backup_format(), "mbdb");
  EXPECT_FALSE(app.versionWarning());
  EXPECT_TRUE(fs::exists(mbdb / "0123456789012345678901234567890123456789.qrvdata"))
      << "direct reading keeps it";

  // The same folder is loaded again with direct reading off, and now the cache file goes. The
  // setting is turned back on so that the remaining loads run as the first one did.
  buildSettings::File_enableDirectRead(false);
  Load(mbdb);
  EXPECT_FALSE(fs::exists(mbdb / "0123456789012345678901234567890123456789.qrvdata"));
  buildSettings::File_enableDirectRead(true);

  EXPECT_EQ(Load(WriteInfoFolder(BasicInfo("3.1")))->backup_format(), "MobileSync");
  // Version 5.1 raises the warning, while 4.3.5 above did not. The flag belongs to the application
  // and not to the device, so the harmless load that follows must not clear it.
  Load(WriteInfoFolder(BasicInfo("5.1")));
  EXPECT_TRUE(app.versionWarning());
  Load(WriteInfoFolder(BasicInfo("4.3.5")));
  EXPECT_TRUE(app.versionWarning()) << "a warning once raised stays";
}

TEST_F(DeviceRecordTest, ArchiveRowKeptAcrossLoads) {
  Entries info = BasicInfo("3.1.2");
  // Quotes, a bracket and a comment mark would end the statement early if the identifier were
  // pasted into the SQL text. Reading it back unchanged shows that it travels as a value.
  info[1].second = PlistValue::String("it's a \"quoted\" id');--");
  const fs::path folder = WriteInfoFolder(info);
  Load(folder);
  DatabasePtr archive = app.data->Archive();
  RecordSetPtr rows = archive->SQLSelect("SELECT identifier, device_name, backup_loc, updated FROM devices");
  ASSERT_EQ(rows->RecordCount(), 1);
  EXPECT_EQ(rows->IdxField(1).StringValue(), "it's a \"quoted\" id');--");
  EXPECT_EQ(rows->IdxField(2).StringValue(), "Phone");
  EXPECT_EQ(rows->IdxField(3).StringValue(), folder.string());
  // The updated column goes through three states: NULL when the row is first made, an empty string
  // once a second load finds the row, and a real date when one has been recorded. The checks tell
  // NULL from empty on purpose, since StringValue alone may not.
  EXPECT_TRUE(rows->IdxField(4).IsNull());

  Load(folder);
  rows = archive->SQLSelect("SELECT updated FROM devices");
  ASSERT_EQ(rows->RecordCount(), 1) << "the second load finds the row";
  EXPECT_EQ(rows->IdxField(1).StringValue(), "");
  EXPECT_FALSE(rows->IdxField(1).IsNull());

  // A recorded date equal to the backup date stays.
  archive->SQLExecute("UPDATE devices SET updated=?", {std::string("2010-07-05 05:20:00")});
  Load(folder);
  rows = archive->SQLSelect("SELECT updated FROM devices");
  EXPECT_EQ(rows->IdxField(1).StringValue(), "2010-07-05 05:20:00");
}

TEST_F(DeviceRecordTest, AddressBookStandInAndReadiness) {
  qrvDevicePtr device = Load(WriteInfoFolder(BasicInfo("3.1.2")));
  std::shared_ptr<QRVAddressBook> book = device->lab();
  ASSERT_TRUE(book);
  EXPECT_EQ(book->DatabaseName(), "Dummy");
  // The book refers to its device weakly, so the two do not keep each other alive. The cast gives
  // the address of the base part, the one Owner holds, which can differ from the address of the
  // whole device.
  EXPECT_EQ(book->Owner.lock().get(), static_cast<DeviceServices*>(device.get()));
  EXPECT_EQ(device->lab(), book);

  device->Displayable(true);
  app.data.reset();  // a preparing run would need the collection
  EXPECT_TRUE(device->Displayable());
}

TEST_F(DeviceRecordTest, EmptyDeviceNeverBuildsItsMap) {
  auto device = std::make_shared<qrvDevice>();
  // A device that has read nothing counts as encrypted, the cautious default. TreeCountersReadBack
  // shows it being replaced once a tree is counted.
  EXPECT_TRUE(device->IsEncrypted);
  EXPECT_EQ(device->Databases().Count(), 0);
  EXPECT_EQ(device->Database("SMS Messages"), nullptr);
  EXPECT_TRUE(Logged("qrvDevice.Constructor(null)"));
  // The empty answers above must come without starting the database scan; the absent log line is
  // the evidence.
  EXPECT_FALSE(Logged("processDatabases"));
}

TEST_F(DeviceRecordTest, RenamingTheDisplayNameKeepsDataValues) {
  Entries info = BasicInfo("3.1.2");
  // The length is given because the third byte is zero: built from the bare literal, the string
  // would end after two bytes and the round trip would prove little.
  info.emplace_back("iTunes Settings", PlistValue::Data(std::string("\x01\x02\x00\x03", 4)));
  const fs::path folder = Sandbox::NewFolder("named");
  WriteFile(folder / "Info.plist", BinaryPlistBytes(PlistValue::Dict(info)));
  qrvDevicePtr device = Load(folder);
  device->name("New Name");
  // A second reader opens the file from disk, so the checks see what was saved and not what the
  // device holds in memory.
  bplist saved(Item(folder / "Info.plist"), false);
  EXPECT_EQ(saved.KeyValue("Display Name").StringValue(), "New Name");
  auto data = saved.KeyValue("iTunes Settings").As<BinaryStream>();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->Read(data->Length()), std::string("\x01\x02\x00\x03", 4));
  EXPECT_EQ(ReadFile(folder / "Info.plist").substr(0, 6), "bplist") << "saved in the form it was read in";
}

TEST_F(DeviceRecordTest, SavingNeverWritesTheListHeldInMemory) {
  // An encrypted backup (its version reads "Encrypted" in memory) re-filed by a harvest (its
  // identifier key changed in memory), with a data value the loading skipped.
  Entries info = BasicInfo("3.1.2");
  info.emplace_back("iTunes Settings", PlistValue::Data(std::string("\x01\x00\x02", 3)));
  const fs::path folder = Sandbox::NewFolder("held");
  WriteFile(folder / "Info.plist", BinaryPlistBytes(PlistValue::Dict(info)));
  WriteFile(folder / "Manifest.plist",
            XmlPlistText(PlistValue::Dict({{"IsEncrypted", PlistValue::Boolean(true)}})));
  qrvDevicePtr device = Load(folder);
  ASSERT_EQ(device->versionStr(), "Encrypted");
  // Mimics what the harvest does to a displaced duplicate. After the rename the file must still
  // hold the plain identifier.
  device->info->SetKey("/Target Identifier",
                       Variant("0123456789012345678901234567890123456789-20100705-052000"));

  device->name("Renamed");
  bplist saved(Item(folder / "Info.plist"), false);
  EXPECT_EQ(saved.KeyValue("Display Name").StringValue(), "Renamed");
  // Saving the list in memory would have written "Encrypted" here and lost the real version for
  // good.
  EXPECT_EQ(saved.KeyValue("Product Version").StringValue(), "3.1.2");
  EXPECT_EQ(saved.KeyValue("Target Identifier").StringValue(), "0123456789012345678901234567890123456789");
  auto data = saved.KeyValue("iTunes Settings").As<BinaryStream>();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->Read(data->Length()), std::string("\x01\x00\x02", 3));

  // A file that no longer reads is left as it is: the save fails, and says so.
  for (const std::string& damaged : {std::string("damaged"), std::string()}) {
    // Both a file of junk and an empty one must stop the save before anything is written.
    WriteFile(folder / "Info.plist", damaged);
    log.Clear();
    EXPECT_THROW(device->name("Again"), UnsupportedFormatException);
    EXPECT_EQ(ReadFile(folder / "Info.plist"), damaged);
    EXPECT_TRUE(Logged("qrvDevice.WriteInfoKeys " + (folder / "Info.plist").string() + " does not read"));
    // The new name may enter memory only after the file has been saved; otherwise the device would
    // show "Again" while the disk does not.
    EXPECT_EQ(device->name(), "Renamed") << "the list in memory keeps what the file holds";
  }
}

// The file handed out for a path is there to be read: the data file of every form that keeps the
// bytes in a file of their own, and none for a record holding them inline, whose copy would go
// with the record before the caller read it.
TEST_F(DeviceRecordTest, AFolderItemHandedOutIsThereToBeRead) {
  const std::string path = "Library/Preferences/.GlobalPreferences.plist";
  struct Case {
    BackupForm form;
    bool handedOut;
  };
  for (const Case& c : {Case{BackupForm::InlineRecord, false}, Case{BackupForm::InfoRecord, true},
                        Case{BackupForm::Mbdb, true}}) {
    SCOPED_TRACE(static_cast<int>(c.form));
    const fs::path folder = Sandbox::NewFolder("items") / "backup";
    BackupBuilder(folder, c.form)
        .Info("Phone", "0123456789012345678901234567890123456789", "4.2.1")
        .Add("HomeDomain", path, "the list")
        .Write();
    qrvDevicePtr device = Load(folder);
    device->makeFileTree(false);
    // Paths in the tree run "/Files/", then the domain, then the path within it. The tree is built
    // first, as the lookup goes by these paths.
    const FolderItemPtr file = device->getFolderItem("/Files/HomeDomain/" + path, "");
    // Checks both directions: null for the inline form, a file for the other two. A missing file
    // where one is due stops the test here instead of skipping the content check.
    ASSERT_EQ(file != nullptr, c.handedOut);
    if (file) {
      ASSERT_TRUE(file->Exists());
      EXPECT_EQ(ReadFile(file->NativePath()), "the list");
    }
  }
}

TEST_F(DeviceRecordTest, PhoneNumberHelpers) {
  auto device = std::make_shared<qrvDevice>();
  // Everything but digits is dropped, the plus sign and country code spacing included, so text
  // without digits becomes empty.
  EXPECT_EQ(device->unformataddress("+1 (555) 010-0199"), "15550100199");
  EXPECT_EQ(device->unformataddress("no digits"), "");
  EXPECT_EQ(device->FormatPhone("+1 (555) 010-0199"), "+1 (555) 010-0199") << "no mask";
  // With the mask "%n" the number comes back with its dash, so formatting must not return the
  // stripped digits.
  device->PhoneFormat = "%n";
  EXPECT_EQ(device->FormatPhone("555-0199"), "555-0199");
}

TEST_F(DeviceRecordTest, TreeCountersReadBack) {
  auto device = std::make_shared<qrvDevice>();
  // Counting without a tree gives zeros and also clears the encrypted flag that the constructor
  // had set.
  device->countItemsInFileTree();
  EXPECT_EQ(device->TreeFileCount, 0);
  EXPECT_EQ(device->TreeFolderCount, 0);
  EXPECT_FALSE(device->IsEncrypted) << "a tree without the key says not encrypted";
  auto tree = std::make_shared<bplist>();
  tree->SetKey("/TreeFileCount", Variant(12));
  // One counter is stored as a number and the other as text; both must read back as numbers. The
  // bad count is left out and has to come back as 0.
  tree->SetKey("/TreeFolderCount", Variant("4"));
  tree->SetKey("/IsEncrypted", Variant(true));
  device->SetFileTree(tree);
  device->countItemsInFileTree();
  EXPECT_EQ(device->TreeFileCount, 12);
  EXPECT_EQ(device->TreeFolderCount, 4);
  EXPECT_EQ(device->TreeBadCount, 0);
  EXPECT_TRUE(device->IsEncrypted);
}

}  // namespace
}  // namespace qrv::test
