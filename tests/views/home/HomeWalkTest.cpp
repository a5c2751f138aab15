#include <gtest/gtest.h>

#include <string>

#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "fixtures/BackupRootFixtures.h"
#include "fixtures/HomeWindowFixture.h"
#include "platform/gui/DialogHooks.h"
#include "platform/text/QuotedText.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class HomeWalkTest : public HomeWindowFixture {};

// Walking every device's home screen and files, as a user would, writes nothing into the
// backups. The device list and one home screen with real counts are saved as pictures.
TEST_F(HomeWalkTest, AWalkThroughEveryDeviceLeavesTheRootAsItWas) {
  const Fingerprint before = FingerprintOf(HomeRoot());
  UseRoot(HomeRoot());
  Main& w = Ready();
  // The stale device's warning, as the alert shows it over the cover's backdrop.
  DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
    if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
    alerts_.push_back(r.prompt);
    if (r.prompt.find("has not been synced") != std::string::npos) SaveScreenshot(w, "stale-warning");
    DialogAnswer answer;
    answer.button = 0;
    return answer;
  });
  w.Display_ListDevices();
  EXPECT_EQ(w.Databox->ListCount(), static_cast<int>(HomeDevices().size()));
  SaveScreenshot(w, "device-list");
  for (const HomeDevice& d : HomeDevices()) {
    SCOPED_TRACE(d.folder);
    auto device = Device(d.identifier);
    ASSERT_TRUE(device);
    w.SetCurrentQRVDevice(device);
    w.Display_ListCategories();
    w.Display_ListFiles("files");
    w.Display_ListFiles("/Files/HomeDomain");
    w.Display_ListCategories();
    if (d.folder == "mbdb-4") SaveScreenshot(w, "home-screen");
    w.Display_ListDevices();
  }
  EXPECT_EQ(alerts_,
            std::vector<std::string>{QuotedText::Mark("Work Phone") +
                                     " has not been synced in 20 days.\nResync to see the latest data."});
  EXPECT_EQ(FingerprintDiff(before, FingerprintOf(HomeRoot())), std::vector<std::string>{});
}

}  // namespace
}  // namespace qrv::test
