#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "backup/library/LibraryTestSupport.h"
#include "fixtures/HomeFixtures.h"
#include "views/home/HomeData.h"

namespace qrv::test {
namespace {

class HomeDataTest : public LibraryTest {
protected:
  // The home-screen root, written once for the tests of this file.
  static const std::vector<HomeDevice>& Devices(std::filesystem::path& root) {
    static const std::filesystem::path kRoot = Sandbox::NewFolder("home-data-root");
    static const std::vector<HomeDevice> kDevices = WriteHomeRoot(kRoot, 800000000);
    root = kRoot;
    return kDevices;
  }
};

// Each unencrypted device of the root, read from its backup without a window: the counts its
// fixture wrote, the address book and calendar as the home screen must show them.
TEST_F(HomeDataTest, ReadsWhatEachBackupHolds) {
  std::filesystem::path root;
  for (const HomeDevice& d : Devices(root)) {
    if (d.encrypted || d.encryptedRecords) continue;
    SCOPED_TRACE(d.folder);
    qrvDevicePtr device = Load(root / d.folder);
    ASSERT_TRUE(device->Displayable());
    const HomeCounts counts = HomeData::Read(*device, Source::Backup, true, false);

    std::vector<HomeCount> want;
    if (d.IsPhone()) want = {{"message", d.messages}, {"call", d.calls}};
    want.push_back({"note_bodies", d.unopenableNotes ? -1 : d.notes});
    ASSERT_EQ(counts.counts.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(counts.counts[i].key, want[i].key);
      EXPECT_EQ(counts.counts[i].count, want[i].count) << want[i].key;
    }
    EXPECT_TRUE(counts.others);
    EXPECT_TRUE(counts.contactsRow);
    EXPECT_EQ(counts.contacts,
              d.book == HomeAddressBook::Persons ? std::optional<std::int64_t>(d.contacts) : std::nullopt);
    EXPECT_EQ(counts.events, d.events);
    EXPECT_EQ(counts.files.state, HomeFiles::State::Listed);
    EXPECT_EQ(counts.files.folders, device->TreeFolderCount);
    EXPECT_EQ(counts.files.files, device->TreeFileCount);
  }
}

// The archive's own form reads only the counts; safe mode closes the Files row; a backup whose
// folder has gone has no tree to list. None of them raises.
TEST_F(HomeDataTest, TheFormsAndAGoneFolder) {
  std::filesystem::path root;
  Devices(root);
  qrvDevicePtr device = Load(root / "mbdb-4");
  ASSERT_TRUE(device->Displayable());
  const HomeCounts archive = HomeData::Read(*device, Source::Backup, false, false);
  EXPECT_FALSE(archive.others);
  EXPECT_FALSE(archive.contacts);
  EXPECT_EQ(archive.files.state, HomeFiles::State::NotFound);
  EXPECT_EQ(HomeData::Read(*device, Source::Backup, true, true).files.state, HomeFiles::State::SafeMode);

  const std::filesystem::path moved = Sandbox::NewFolder("home-data-gone") / "mbdb-4";
  std::filesystem::copy(root / "mbdb-4", moved, std::filesystem::copy_options::recursive);
  qrvDevicePtr gone = Load(moved);
  ASSERT_TRUE(gone->Displayable());
  std::filesystem::remove_all(moved);
  const HomeCounts counts = HomeData::Read(*gone, Source::Backup, true, false);
  EXPECT_EQ(counts.files.state, HomeFiles::State::NotFound);
}

// A backup that keeps the messages database in both record forms, the older inline ".mdbackup"
// beside the newer ".mdinfo": the home screen counts the newer copy's messages, and neither
// record is a bad file.
TEST_F(HomeDataTest, ABackupWithBothFormsOfADatabaseReadsTheNewer) {
  HomeDevice d;
  d.folder = "both-forms";
  d.identifier = "feedfacefeedfacefeedfacefeedfacefeedface";
  d.name = "Both Forms";
  d.version = "3.1.3";
  d.productType = "iPhone2,1";
  d.form = BackupForm::InfoRecord;
  d.lastBackupSince2001 = 300000000;
  d.messages = 5;
  d.olderMessages = 2;
  const std::filesystem::path folder = WriteHomeDevice(Sandbox::NewFolder("home-data-forms"), d);
  qrvDevicePtr device = Load(folder);
  ASSERT_TRUE(device->Displayable());
  const HomeCounts counts = HomeData::Read(*device, Source::Backup, true, false);
  ASSERT_FALSE(counts.counts.empty());
  EXPECT_EQ(counts.counts[0].key, "message");
  EXPECT_EQ(counts.counts[0].count, 5);
  EXPECT_EQ(counts.files.bad, 0);
}

}  // namespace
}  // namespace qrv::test
