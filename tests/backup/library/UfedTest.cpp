// UFED extractions: the alias records written for them and the device read back through them.
#include "LibraryTestSupport.h"
#include "platform/text/Strings.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

class UfedTest : public LibraryTest {
protected:
  void SetUp() override {
    extraction = Sandbox::NewFolder("extraction");
    WriteUfedExtraction(extraction);
  }
  fs::path extraction;
};

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(UfedTest, ImportWritesOneRecordPerFileAndReadsBack) {
  const Fingerprint before = FingerprintOf(extraction);
  qrvDevicePtr device = Load(extraction);
  ASSERT_TRUE(device->info);
  EXPECT_EQ(device->backup_format(), "UFED");
  EXPECT_FALSE(device->IsEncrypted);
  EXPECT_TRUE(Logged("qrvDevice.initDevice Enc No Manifest"));
  EXPECT_EQ(device->BackupFolder()->AbsolutePath(), (app.Temp() / "ufed_0").string());

  // One record per file; none for ".DS_Store"; a blank stays escaped in the path and its name.
  const std::vector<std::string> paths = {"Library/Notes/notes.db", "Library/SMS/sms.db",
                                          "Media/My%20Photos/a%20b.jpg"};
  std::vector<std::string> expectedNames;
  for (const std::string& path : paths) expectedNames.push_back(HexText(Sha1(path)) + ".mdalias");
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(Names(app.Temp() / "ufed_0"), expectedNames);

  bplist record(Item(app.Temp() / "ufed_0" / (HexText(Sha1("Media/My%20Photos/a%20b.jpg")) + ".mdalias")),
                false);
  EXPECT_EQ(record.KeyValue("Path").StringValue(), "Media/My%20Photos/a%20b.jpg");
  EXPECT_EQ(record.KeyValue("QRVmdalias").StringValue(),
            (extraction / "Backup Service/Media/My Photos/a b.jpg").string());

  // The first tree is the quick one, as for every backup: it lists the device's databases.
  std::shared_ptr<bplist> tree = device->filetree();
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->KeyValue("/Minitree").BooleanValue());
  for (const std::string& path : {paths[0], paths[1]}) {
    EXPECT_EQ(tree->KeyValue("/Files/HomeDomain/" + path).StringValue(), HexText(Sha1(path)) + ".mdalias")
        << path;
  }
  // The full tree reads every record path back unchanged.
  device->makeFileTree(false);
  tree = device->filetree();
  ASSERT_TRUE(tree);
  for (const std::string& path : paths) {
    EXPECT_EQ(tree->KeyValue("/Files/HomeDomain/" + path).StringValue(), HexText(Sha1(path)) + ".mdalias")
        << path;
    EXPECT_EQ(device->Util_getDataPathFor(HexText(Sha1(path)) + ".mdalias"), "/HomeDomain/" + path);
  }
  EXPECT_EQ(tree->KeyValue("/BadFiles").StringValue(), "Not Found");

  // And the device's databases are found through them.
  EXPECT_EQ(device->direct_smsCount(), 2);
  EXPECT_EQ(device->direct_noteCount(), 1);
  QRVmdbackupPtr sms = device->mdbackup("/Files/HomeDomain/Library/SMS/sms.db");
  ASSERT_TRUE(sms);
  EXPECT_EQ(sms->Datafile()->AbsolutePath(), (extraction / "Backup Service/Library/SMS/sms.db").string());

  EXPECT_EQ(FingerprintDiff(before, FingerprintOf(extraction)), std::vector<std::string>{});
}

TEST_F(UfedTest, IdentityFromPhoneInfo) {
  qrvDevicePtr device = Load(extraction);
  EXPECT_EQ(device->identifier(), kUfedIdentifier);
  EXPECT_EQ(device->name(), "Field Phone (UFED)");
  EXPECT_EQ(device->info->KeyValue("Device Name").StringValue(), "Field Phone");
  EXPECT_EQ(device->info->KeyValue("Product Type").StringValue(), "iPhone2,1");
  EXPECT_EQ(device->versionInt(), 30103);
  EXPECT_EQ(device->info->KeyValue("ICCID").StringValue(), "Not Found");
  EXPECT_EQ(device->info->KeyValue("IMEI").StringValue(), "012345678901234");
  const auto modified = fs::last_write_time(extraction / "Lockdown Service" / "PhoneInfo.xml");
  const double unix =
      std::chrono::duration<double>(std::chrono::file_clock::to_sys(modified).time_since_epoch()).count();
  EXPECT_NEAR(device->LastBackupDate()->UnixSeconds(), unix, 1.0);

  RecordSetPtr rows = app.data->Archive()->SQLSelect("SELECT identifier FROM devices");
  ASSERT_EQ(rows->RecordCount(), 1);
  EXPECT_EQ(rows->IdxField(1).StringValue(), kUfedIdentifier);

  // Saving the information list writes into the temporary folder, never into the extraction.
  device->name("Renamed");
  EXPECT_TRUE(fs::exists(app.Temp() / "ufed_0" / "info.plist"));
  EXPECT_FALSE(fs::exists(extraction / "info.plist"));
}

TEST_F(UfedTest, EveryImportGetsAFolderOfItsOwn) {
  // A folder of the next number is there already (items were deleted in between).
  WriteFile(app.Temp() / "ufed_1" / "stale.mdalias", "older import");
  Load(extraction);
  EXPECT_EQ(Names(app.Temp() / "ufed_1"), std::vector<std::string>{"stale.mdalias"});
  EXPECT_TRUE(fs::exists(app.Temp() / "ufed_2"));
  qrvDevicePtr second = Load(extraction);
  EXPECT_EQ(second->BackupFolder()->Name(), "ufed_3");
  EXPECT_EQ(Names(app.Temp() / "ufed_2").size(), 3u);
}

TEST_F(UfedTest, FolderLinksAreNotWalked) {
  // A link back up the tree would make the walk endless; a link out of the extraction would
  // import files that are not the device's.
  const fs::path service = extraction / "Backup Service";
  fs::create_directory_symlink(service, service / "Library" / "loop");
  const fs::path outside = Sandbox::NewFolder("elsewhere");
  WriteFile(outside / "secret.txt", "not the device's");
  fs::create_directory_symlink(outside, service / "Media" / "away");
  const Fingerprint before = FingerprintOf(extraction);

  qrvDevicePtr device = Load(extraction);
  std::vector<std::string> expected;
  for (const std::string path :
       {"Library/Notes/notes.db", "Library/SMS/sms.db", "Media/My%20Photos/a%20b.jpg"}) {
    expected.push_back(HexText(Sha1(path)) + ".mdalias");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(device->BackupFolder()->AbsolutePath()), expected);
  const std::string loop = (service / "Library" / "loop").string();
  EXPECT_TRUE(Logged("qrvDevice.Util_UFEDprocessFolderitem skips the folder link " + loop));
  EXPECT_EQ(device->direct_smsCount(), 2);
  EXPECT_EQ(FingerprintDiff(before, FingerprintOf(extraction)), std::vector<std::string>{});
}

}  // namespace
}  // namespace qrv::test
