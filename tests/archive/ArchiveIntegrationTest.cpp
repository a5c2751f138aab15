// The archive behind the device collection: opened when the collection is made, filled when a
// device is displayed or when every device is archived, moved to disk on request.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/ArchiveDeviceFixture.h"
#include "archive/ArchiveSchema.h"
#include "archive/ArchiveTestSupport.h"
#include "archive/QRVDataArchive.h"
#include "common/buildSettings.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/files/SpecialFolder.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using test::Count;
using test::VersionBand;

// Two devices stand in the backup root, one per version band, and each is generated with 6 calls.
// That number is what the test follows through the archive: 6 after the first device is displayed,
// still 6 for it after the full run, and 12 in the file on disk.
class ArchiveIntegrationTest : public test::ArchiveTest {
protected:
  void SetUp() override {
    buildSettings::File_enableDirectRead(false);
    documents = SpecialFolder::Documents()->NativePath();
    // Moving the archive to disk is refused when the file already exists, so a file left by an
    // earlier run would fail the test.
    fs::remove_all(documents);
    fs::create_directories(documents);
    const fs::path root = test::Sandbox::NewFolder("root");
    app.root = FolderItem::FromPath(root.string());
    for (const auto& [id, band] : {std::pair{std::string(40, '7'), VersionBand::From40000},
                                   std::pair{std::string(40, '8'), VersionBand::From30001}}) {
      test::WriteDeviceBackup(root / id, band, id, test::GeneratedContent(2, band, 20, 6, 3),
                              test::FormOf(band));
    }
  }
  void TearDown() override {
    // The setting is global to the process, so it goes back to true for the tests that follow.
    buildSettings::File_enableDirectRead(true);
    fs::remove_all(documents);
  }

  ScopedArchiveHooks hooks;
  fs::path documents;
};

TEST_F(ArchiveIntegrationTest, TheCollectionsArchiveIsOpenedFilledAndMovedToDisk) {
  app.data = std::make_shared<QRVData>();
  // This handle stays good for the checks up to the move, which replaces the collection's archive
  // with another object.
  ProtectedDBPtr archive = app.data->Archive();
  EXPECT_EQ(archive->DatabaseName(), "MEM UPDATED");
  EXPECT_EQ(ArchiveSchema::StoredVersion(*archive), "1.7");

  app.data->Harvest();
  ASSERT_EQ(app.data->Count(), 2);
  qrvDevicePtr first = app.data->DeviceAt(0);
  EXPECT_TRUE(first->Displayable());  // the display path copies the device first
  EXPECT_EQ(Count(*archive, "call", first->identifier()), 6);

  app.data->MakeArchive();  // every device; the first adds nothing new
  EXPECT_EQ(Count(*archive, "call", first->identifier()), 6);
  EXPECT_EQ(Count(*archive, "call", app.data->DeviceAt(1)->identifier()), 6);
  EXPECT_FALSE(app.data->IsArchiving);
  EXPECT_EQ(app.data->CurrentDeviceName(), "");

  ASSERT_TRUE(app.data->MoveToDisk());
  EXPECT_EQ(app.data->Archive()->DatabaseName(), "DISK UPDATED");
  // Two devices with 6 calls each give 12 rows, read from the file itself and not through the
  // collection's connection.
  EXPECT_EQ(test::QueryRows(documents / "Quorvane.data", "SELECT count(*) FROM call"),
            std::vector<std::string>{"12"});
}

}  // namespace
}  // namespace qrv
