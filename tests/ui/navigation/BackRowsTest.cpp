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
    std::vector<std::string> keys{c.device};
    keys.insert(keys.end(), c.picks.begin(), c.picks.end());
    const std::vector<Picked> picks = PickDown(keys);
    ASSERT_EQ(picks.size(), keys.size());
    ASSERT_EQ(w.CurrentNavName(), c.deepest);
    for (std::size_t depth = picks.size(); depth-- > 0;) ASSERT_NO_FATAL_FAILURE(BackTo(picks[depth]));
  }
}

}  // namespace
}  // namespace qrv::test
