#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/App.h"
#include "backup/library/QRVData.h"
#include "common/buildSettings.h"
#include "fixtures/HomeWindowFixture.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class DeviceListTest : public HomeWindowFixture {
protected:
  // Three phones synced 1, 3 and 2 days ago, and an encrypted one 5 days ago.
  std::vector<HomeDevice> WriteDatedRoot(const std::filesystem::path& root) {
    std::vector<HomeDevice> devices;
    const std::pair<const char*, int> dated[] = {
        {"a-day", 1}, {"three-days", 3}, {"two-days", 2}, {"locked", 5}};
    for (const auto& [folder, days] : dated) {
      HomeDevice d = HomePhone(folder, std::string(39, static_cast<char>('a' + devices.size())) + "X",
                               std::string("Phone ") + folder, kNowSince2001 - days * 86400);
      d.encrypted = std::string(folder) == "locked";
      WriteHomeDevice(root, d);
      devices.push_back(d);
    }
    return devices;
  }
};

// Rows in date order, latest first; three lines each; the encrypted device has the lock, opens
// nothing and says why when picked.
TEST_F(DeviceListTest, RowsComeLatestFirstWithTheirIconsAndKeys) {
  const auto root = Sandbox::NewFolder("dated-root");
  const std::vector<HomeDevice> devices = WriteDatedRoot(root);
  UseRoot(root);
  Main& w = Ready();
  w.Display_ListDevices();
  const std::vector<ListRow> rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  const std::size_t order[] = {0, 2, 1, 3};
  App& app = TheTestApp();
  for (std::size_t i = 0; i < 4; ++i) {
    const HomeDevice& d = devices[order[i]];
    const ListRow& row = rows[i];
    SCOPED_TRACE(d.folder);
    EXPECT_TRUE(row.Text().starts_with(d.name + "\r"));
    EXPECT_TRUE(row.Text().ends_with(d.encrypted ? "\rEncrypted" : "\r4.2.1")) << row.Text();
    EXPECT_EQ(row.mark, d.encrypted ? RowMark::Inert : RowMark::Verbs);
    EXPECT_EQ(row.key, d.encrypted ? "beep" : d.identifier);
    EXPECT_EQ(row.picture, d.encrypted ? app.devicelock() : app.deviceicon());
  }
  EXPECT_EQ(w.UI_DataboxState(), "devices");
  EXPECT_EQ(w.NavTitle->Label(), "Backups");
  EXPECT_FALSE(w.is_screenshow_visible());

  const std::string before = w.navXML->DocumentElement()->ToString();
  alerts_.clear();
  w.UI_DataboxPick(3);
  EXPECT_EQ(alerts_, std::vector<std::string>{"Backup Encrypted.\nQRV cannot display it."});
  EXPECT_EQ(w.navXML->DocumentElement()->ToString(), before);
}

// An icon name the application does not hold gives the row no picture; the row is there.
TEST_F(DeviceListTest, AnIconTheApplicationLacksGivesNoPicture) {
  const auto root = Sandbox::NewFolder("dated-root");
  WriteDatedRoot(root);
  UseRoot(root);
  Main& w = Ready();
  TheTestApp().icons->Remove(Variant("@devicelock"));
  w.Display_ListDevices();
  ASSERT_EQ(w.Databox->ListCount(), 4);
  EXPECT_FALSE(w.Databox->RowPicture(3));
  EXPECT_EQ(w.Databox->RowPicture(0), TheTestApp().deviceicon());
}

// The list is pushed only on the root "Main", with the backup root as its param; shown again
// (as after Back, or from a deeper screen) it pushes nothing. It always turns direct reading on.
TEST_F(DeviceListTest, ItPushesOnlyAtMainAndTurnsDirectReadingOn) {
  const auto root = Sandbox::NewFolder("dated-root");
  WriteDatedRoot(root);
  UseRoot(root);
  Main& w = Ready();
  w.init_NavXML();
  buildSettings::File_enableDirectRead(false);
  w.Display_ListDevices();
  EXPECT_TRUE(buildSettings::File_enableDirectRead());
  EXPECT_EQ(w.CurrentNavName(), "ListDevices");
  EXPECT_EQ(w.CurrentNavParam(), root.string());
  w.Display_ListDevices();
  w.NAV_PushNode("ListCategories", "", "x", false);
  w.Display_ListDevices();
  EXPECT_EQ(w.CurrentNavName(), "ListCategories");
  EXPECT_EQ(w.navXML->DocumentElement()->XQL("//ListDevices")->Length(), 1);
}

}  // namespace
}  // namespace qrv::test
