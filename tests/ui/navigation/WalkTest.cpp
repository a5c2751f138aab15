#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "fixtures/NavigationFixture.h"
#include "platform/files/FolderItem.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class WalkTest : public NavigationFixture {};

// Every file below a folder with its bytes and its modification time.
std::map<std::string, std::string> Fingerprint(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().string()] =
        bytes.str() + "@" + std::to_string(entry.last_write_time().time_since_epoch().count());
  }
  return files;
}

TEST_F(WalkTest, DownToAPageAndBackByKeysChangesNothingInTheBackup) {
  Main& w = Window();
  qrvDevicePtr device = AddDevice("Anna's phone", "ABC123", "4.0", {{"HomeDomain", "Media/DCIM/a.jpg"}});
  const std::filesystem::path backup = device->BackupFolder()->NativePath();
  const auto before = Fingerprint(backup);
  // Enter on a row picks it; each screen's rows are those its list would show.
  auto enter = [&](const std::string& lines, const std::string& key) {
    w.Databox->DeleteAllRows();
    const int row = AddRow(lines, ">", key);
    w.Databox->SetListIndex(row);
    EXPECT_TRUE(w.Databox_KeyDown("\r")) << key;
  };
  SetStack({{"ListDevices"}});
  enter("Anna's phone", "ABC123");
  EXPECT_EQ(w.CurrentDevice(), device);
  enter("SMS Messages", "message");
  enter("Bob", "+15550100");
  EXPECT_EQ(Current(), "UI_DisplayContent[ShowConvo](+15550100)");
  // Esc is Back while the bar shows the Back button, as every screen below the device list does.
  w.BackBtn->SetVisible(true);
  EXPECT_TRUE(w.Event_KeyDown("\x1b"));
  EXPECT_EQ(Current(), "ListConvos");
  w.BackBtn_Action();
  EXPECT_EQ(Current(), "ListCategories(ABC123)");
  w.BackBtn_Action();
  EXPECT_EQ(Stack(), "Main>ListDevices");
  EXPECT_EQ(Fingerprint(backup), before);
}

}  // namespace
}  // namespace qrv::test
