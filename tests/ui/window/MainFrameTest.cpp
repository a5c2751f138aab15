/*
 * Checks the main window's geometry and the readings that depend on it: the narrow 320 by 500
 * form, the wide form, the stored position, and the cover that slides over the content. Tests set
 * the form and bounds, call the event or resize method, and compare control positions with exact
 * numbers. Anything read while the window opens, such as the stored position, has to be in the
 * preferences before Window is called. Loops that need a new window close the old one and settle
 * at the end of each pass.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/App.h"
#include "fixtures/Sandbox.h"
#include "fixtures/WindowFixture.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/StaticText.h"
#include "platform/time/Date.h"
#include "plist/bplist.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/controls/iProgress.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class MainFrameTest : public WindowFixture {};

// The first bounds change only the width, the second only the height, so each group of numbers
// tests one direction. At width 640 the viewer's left is also 640, which puts it just past the
// right edge. At height 600 the list is 68 shorter than the window and the bottom image starts 20
// above its lower edge.
TEST_F(MainFrameTest, WideningFollowsTheEdgeLocks) {
  Main& w = Window();
  w.Set_is_Wide(true);
  w.SetBounds(w.Left(), w.Top(), 640, 500);
  EXPECT_EQ(w.StatusText2->Width(), 612);
  EXPECT_EQ(w.Scroller->Width(), 325);
  EXPECT_EQ(w.MainViewer->Left(), 640);
  EXPECT_EQ(w.PopDown->Left(), 600);
  EXPECT_EQ(w.Databox->Left(), -320);
  w.SetBounds(w.Left(), w.Top(), 640, 600);
  EXPECT_EQ(w.Databox->Height(), 532);
  EXPECT_EQ(w.NavBottomImage->Top(), 580);
}

// Minimising has to undo both effects of maximising, the wide form and the resizeable frame, as
// well as restore the size.
TEST_F(MainFrameTest, MaximiseThenMinimiseEndsNarrowAndFixed) {
  Main& w = Window();
  w.Event_Maximize();
  EXPECT_TRUE(w.is_Wide());
  EXPECT_TRUE(w.Resizeable());
  w.Event_Minimize();
  EXPECT_EQ(w.Width(), 320);
  EXPECT_EQ(w.Height(), 500);
  EXPECT_FALSE(w.Resizeable());
  EXPECT_FALSE(w.is_Wide());
}

TEST_F(MainFrameTest, StoredPositionIsRestoredOnlyWhenItsLeftIsAboveZero) {
  struct Case {
    const char* stored;
    bool applied;
    int left, top;
  };
  // A value without a comma is refused. A top that is not a number becomes 0, a fraction is
  // dropped (120.7 gives 120), and a negative top is accepted, since only the left decides.
  const Case cases[] = {
      {"212,87", true, 212, 87},   {"0,120", false, 0, 0},    {"-30,120", false, 0, 0},
      {"120", false, 0, 0},        {"120,abc", true, 120, 0}, {"120,-40", true, 120, -40},
      {"120.7,40", true, 120, 40},
  };
  for (const Case& c : cases) {
    TheTestApp().prefs()->SetKey("wpos", Variant(std::string(c.stored)));
    Main& w = Window();
    // A refused value leaves the window at this left edge.
    const int defaultLeft = 100;
    if (c.applied) {
      EXPECT_EQ(w.Left(), c.left) << c.stored;
      EXPECT_EQ(w.Top(), c.top) << c.stored;
    } else {
      EXPECT_EQ(w.Left(), defaultLeft) << c.stored;
    }
    w.Close();
    Settle();
  }
}

// Storing does not filter: a left of -15 is written as it is, although the next opening would
// ignore it because it is not above zero.
TEST_F(MainFrameTest, MovingStoresThePosition) {
  Main& w = Window();
  w.SetBounds(-15, 30, w.Width(), w.Height());
  w.Event_Moved();
  EXPECT_EQ(TheTestApp().prefs()->KeyValue("wpos").StringValue(), "-15,30");
}

TEST_F(MainFrameTest, OpeningLeavesTheCoverUpUntilStartup) {
  Main& w = Window();
  EXPECT_TRUE(w.is_screenshow_visible());
  EXPECT_EQ(w.StatusText2->Text(), TheTestApp().VersionInfo());
  w.Startup();
  EXPECT_FALSE(w.is_screenshow_visible());
  EXPECT_FALSE(w.working);
  // A rescan runs it again: the cover comes off again and nothing breaks.
  w.UI_ScreenShow(true);
  w.Startup();
  EXPECT_FALSE(w.is_screenshow_visible());
}

TEST_F(MainFrameTest, EpochIsLocalMidnightOfNewYear1970) {
  for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata"}) {
    ScopedTimeZone tz(zone);
    Main& w = Window();
    // Called directly so that the epoch is worked out again under the zone just set.
    w.initdatedata();
    Date unixStart(1970, 1, 1);
    // 66 years of 365 days plus 17 make 24107 days, and times 86400 that is 2082844800. The figure
    // is the same in every zone because both ends are read on the local clock.
    EXPECT_DOUBLE_EQ(w.epoch, unixStart.TotalSeconds()) << zone;
    // 66 years and 17 leap days after the facility's origin, on the local clock.
    EXPECT_DOUBLE_EQ(w.epoch, 2082844800.0) << zone;
  }
}

TEST_F(MainFrameTest, ResizeKeepsTheCoverControlsInPlace) {
  struct Case {
    int width, height;
    bool coverUp;
    int barLeft, barTop, statusLeft, statusTop, dialogLeft;
  };
  // Going from 320 to 640 wide moves each left by 160, half the added width: 56 to 216, 18 to 178,
  // 31 to 191. The status text stays 32 above the bar. With the cover down, the window's height is
  // added to the tops, so 360 becomes 860.
  const Case cases[] = {
      {320, 500, true, 56, 360, 18, 328, 31},
      {640, 854, true, 216, 614, 178, 582, 191},
      {320, 500, false, 56, 860, 18, 828, 31},
      // A down cover is parked at the new height before the bar is placed on it.
      {640, 854, false, 216, 854 + 614, 178, 854 + 582, 191},
  };
  for (const Case& c : cases) {
    Main& w = Window();
    w.UI_ScreenShow(c.coverUp);
    if (c.width > 320) w.Set_is_Wide(true);
    w.SetBounds(w.Left(), w.Top(), c.width, c.height);
    w.UI_Resize();
    EXPECT_EQ(w.ProgressBar1->Left(), c.barLeft) << c.width << c.coverUp;
    EXPECT_EQ(w.ProgressBar1->Top(), c.barTop) << c.width << c.coverUp;
    EXPECT_EQ(w.BarStatus->Left(), c.statusLeft);
    EXPECT_EQ(w.BarStatus->Top(), c.statusTop);
    EXPECT_EQ(w.DialogBG->Left(), c.dialogLeft);
    // Resizing must not raise or lower the cover.
    EXPECT_EQ(w.is_screenshow_visible(), c.coverUp);
    w.Close();
    Settle();
  }
}

TEST_F(MainFrameTest, ReadingsTellTheRealStateInBothForms) {
  for (bool wide : {false, true}) {
    Main& w = Window();
    w.Startup();
    if (wide) {
      w.Set_is_Wide(true);
      w.SetBounds(w.Left(), w.Top(), 640, 500);
    }
    w.UI_DataboxShow(true);
    EXPECT_TRUE(w.is_databox_visible()) << wide;
    w.UI_DataboxShow(false);
    EXPECT_FALSE(w.is_databox_visible()) << wide;
    // The viewer's place on show depends on the form: 320 when wide, beside the list, and 0 when
    // narrow. A left equal to the window's width reads as hidden in both.
    w.MainViewer->SetLeft(wide ? 320 : 0);
    EXPECT_TRUE(w.is_HTML_visible()) << wide;
    w.MainViewer->SetLeft(w.Width());
    EXPECT_FALSE(w.is_HTML_visible()) << wide;
    // A cover cycle hands the list back as it found it.
    w.UI_DataboxShow(true);
    w.UI_ScreenShow(true);
    // The list is disabled while the cover is up, so lowering the cover has to give it back.
    EXPECT_FALSE(w.Databox->Enabled());
    w.UI_ScreenShow(false);
    EXPECT_TRUE(w.is_databox_visible()) << wide;
    w.Close();
    Settle();
  }
}

TEST_F(MainFrameTest, WidthAbove320CountsAsWide) {
  Main& w = Window();
  w.Set_is_Wide(true);
  w.SetBounds(w.Left(), w.Top(), 640, 500);
  EXPECT_TRUE(w.is_Wide());
  // No bounds are set after this call, so it alone must end the wide reading.
  w.Set_is_Wide(false);
  EXPECT_FALSE(w.is_Wide());
}

}  // namespace
}  // namespace qrv::test
