#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/CallsNotesCalendarsFixtures.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/MessagesFixtures.h"
#include "fixtures/Sandbox.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// Back over the screens of real backups: each list comes back with the row that was picked on it
// selected, though the screen the pick opened filled the list with its own rows.
class BackRowsTest : public HomeWindowFixture {
protected:
  static constexpr const char* kMessagesPhone = "fedcba9876543210fedcba9876543210fedcba98";

  void SetUp() override {
    HomeWindowFixture::SetUp();
    const fs::path root = Sandbox::NewFolder("back-rows-root");
    WriteMessagesBackup(root / "phone", kMessagesPhone, VersionBand::From40000,
                        TwoConversations(VersionBand::From40000));
    cnc_.notes = CncNotes();
    cnc_.calendars = CncCalendars();
    WriteCncDevice(root, cnc_);
    UseRoot(root);
  }

  CncDevice cnc_;
};

TEST_F(BackRowsTest, EachListComesBackWithItsPickedRowSelected) {
  struct Case {
    std::string device;
    // The rows picked after the device's, by key, or "#N" for the N-th row.
    std::vector<std::string> picks;
    std::string deepest;  // the screen the last pick opens
  };
  const Case cases[] = {
      {kMessagesPhone, {"message"}, "ListConvos"},
      {cnc_.identifier, {"note_bodies"}, "ListNotes"},
      {cnc_.identifier, {"calendars", "#0"}, "ListEvents"},
  };
  Main& w = Ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deepest);
    w.init_NavXML();
    w.Display_ListDevices();
    std::vector<std::string> picks{c.device};
    picks.insert(picks.end(), c.picks.begin(), c.picks.end());
    std::vector<std::string> screens;
    std::vector<int> picked;
    for (const std::string& pick : picks) {
      int row = pick.starts_with("#") ? std::stoi(pick.substr(1)) : -1;
      for (int i = 0; row < 0 && i < w.Databox->ListCount(); ++i) {
        if (w.Databox->Cell(i, 2) == pick) row = i;
      }
      ASSERT_GE(row, 0) << pick;
      ASSERT_LT(row, w.Databox->ListCount()) << pick;
      screens.push_back(w.CurrentNavName());
      picked.push_back(row);
      w.Databox->SetListIndex(row);
      w.UI_DataboxPick(row);
    }
    ASSERT_EQ(w.CurrentNavName(), c.deepest);
    for (std::size_t depth = picks.size(); depth-- > 0;) {
      w.UI_BtnBack();
      ASSERT_EQ(w.CurrentNavName(), screens[depth]) << picks[depth];
      EXPECT_EQ(w.Databox->ListIndex(), picked[depth]) << picks[depth];
      EXPECT_EQ(w.currentNavNode->GetAttribute("idx"), std::to_string(picked[depth])) << picks[depth];
    }
  }
}

}  // namespace
}  // namespace qrv::test
