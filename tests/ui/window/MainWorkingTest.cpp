// While work runs (its cover up, or still waiting for its delay), the main list starts nothing:
// a click, a double click or Return on a row would open another screen, or switch the device,
// in the middle of the work.
#include <gtest/gtest.h>

#include "fixtures/NavigationFixture.h"
#include "log/Logging.h"
#include "platform/gui/EventInjector.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class MainWorkingTest : public NavigationFixture {
protected:
  // The device list of two devices, none selected.
  Main& DeviceList() {
    AddDevice("Anna's phone", "ABC123", "4.0");
    AddDevice("Ben's phone", "DEF456", "4.0");
    Main& w = Window();
    SetStack({{"ListDevices"}});
    w.Display_ListDevices();
    w.UI_DataboxShow(true);
    return w;
  }

  // The middle of a row of the list, in window coordinates.
  static int RowX(Main& w) { return w.Databox->Left() + w.Databox->Width() / 3; }
  static int RowY(Main& w, int row) {
    return w.Databox->Top() + row * w.Databox->RowHeight() + w.Databox->RowHeight() / 2;
  }
};

TEST_F(MainWorkingTest, RowInputWhileACoverIsPendingStartsNothing) {
  Main& w = DeviceList();
  ASSERT_EQ(w.Databox->ListCount(), 2);
  const std::string before = Current();
  struct Case {
    const char* name;
    int selected;  // the row selected before the work began
    void (*input)(Main& w, int x, int y);
  };
  const Case cases[] = {
      {"click", -1, [](Main& w, int x, int y) { EventInjector::Click(w, x, y); }},
      {"double click", -1, [](Main& w, int x, int y) { EventInjector::DoubleClick(w, x, y); }},
      {"Return", 1, [](Main& w, int, int) { EventInjector::Key(w, "\r"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.UI_ScreenShow(false);
    w.Databox->SetListIndex(c.selected);
    w.Databox->SetFocus();
    const auto device = w.CurrentDevice();
    // A pick has begun: its cover waits for its delay.
    w.UI_ScreenShow(10000);
    ASSERT_TRUE(w.IsWorking());
    c.input(w, RowX(w), RowY(w, 1));
    Settle();
    EXPECT_EQ(Current(), before);
    EXPECT_EQ(w.CurrentDevice(), device);
    EXPECT_EQ(w.Databox->ListIndex(), c.selected);
    EXPECT_TRUE(w.is_cover_pending());
  }
  w.UI_ScreenShow(false);
  w.Databox->SetListIndex(-1);
  // With no work running the same double click opens the device.
  ASSERT_FALSE(w.IsWorking());
  EventInjector::DoubleClick(w, RowX(w), RowY(w, 1));
  Settle();
  EXPECT_NE(Current(), before);
}

}  // namespace
}  // namespace qrv::test
