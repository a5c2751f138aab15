/*
 * Tests of the main window's list: its drawn scroll indicator, its scroll position, its hiding and
 * showing, its cache database, and the Esc key and pointer moves the window handles around it.
 * Tests that need rows get a started window from WithRows, which fills the list with a known
 * number of them. The indicator is refreshed by calling Display_UpdateScroll after a change to
 * rows, position or scroll bar, and Thumb then reads the result back from the pixels of its mask.
 */
#include <gtest/gtest.h>

#include "fixtures/WindowFixture.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/ListBox.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class MainListTest : public WindowFixture {
protected:
  // Rows that Startup may have listed are dropped, so the count is exact. The list's own bar goes
  // off last because the indicator stays hidden while that bar is on.
  Main& WithRows(int rows) {
    Main& w = Window();
    w.Startup();
    w.Databox->DeleteAllRows();
    for (int i = 0; i < rows; ++i) w.Databox->AddRow("Row " + std::to_string(i));
    w.UI_DataboxShow(true);
    w.Databox->SetScrollBarVertical(false);
    return w;
  }
  // The thumb as drawn: first and last opaque rows of the indicator's mask.
  static std::pair<int, int> Thumb(Main& w) {
    // White in the mask is transparent, so any other colour in column 2 belongs to the thumb. A
    // mask with no such pixel gives {-1, 1}, since -1 - -1 + 1 is 1.
    PicturePtr mask = w.Scroller->Backdrop()->Mask();
    int first = -1, last = -1;
    for (int y = 0; y < mask->Height(); ++y) {
      if (mask->Pixel(2, y) != Color::White()) {
        if (first < 0) first = y;
        last = y;
      }
    }
    return {first, last - first + 1};
  }
};

TEST_F(MainListTest, ThumbLengthAndPlaceFollowRowsAndPosition) {
  struct Case {
    int rows, position, top, length;
  };
  // With 100 rows at position 91 the thumb ends at 348 + 72 = 420. The length bottoms out at 72,
  // the same for 100 and 1000 rows.
  const Case cases[] = {{10, 0, 0, 324}, {10, 1, 42, 324}, {12, 0, 0, 276},    {15, 0, 0, 228},
                        {20, 0, 0, 132}, {30, 0, 0, 84},   {100, 91, 348, 72}, {1000, 0, 0, 72}};
  for (const Case& c : cases) {
    Main& w = WithRows(c.rows);
    w.Databox->SetScrollPosition(c.position);
    // Confirms that the list took the position unchanged; otherwise the thumb would be compared
    // with the wrong case.
    ASSERT_EQ(w.Databox->ScrollPosition(), c.position) << c.rows;
    w.Display_UpdateScroll();
    ASSERT_TRUE(w.Scroller->Visible()) << c.rows;
    EXPECT_EQ(w.Databox->ColumnWidths(), ",35,0");
    const auto [top, length] = Thumb(w);
    EXPECT_EQ(top, c.top) << c.rows << "@" << c.position;
    EXPECT_NEAR(length, c.length, 1) << c.rows << "@" << c.position;
    // The thumb's grey lets 87 of 255 of the black show.
    EXPECT_EQ(w.Scroller->Backdrop()->Mask()->Pixel(2, top + length / 2), Color::RGB(168, 168, 168));
    w.Close();
    Settle();
  }
}

TEST_F(MainListTest, ShortListsOrTheListsOwnBarHideTheIndicator) {
  Main& w = WithRows(9);
  w.Display_UpdateScroll();
  EXPECT_FALSE(w.Scroller->Visible());
  EXPECT_EQ(w.Databox->ColumnWidths(), ",30,0");
  // Ten rows are enough for the indicator, so from here only the list's own bar can keep it
  // hidden.
  w.Databox->AddRow("Tenth");
  w.Databox->SetScrollBarVertical(true);
  w.Display_UpdateScroll();
  EXPECT_FALSE(w.Scroller->Visible());
  w.Databox->SetScrollBarVertical(false);
  w.Display_UpdateScroll();
  EXPECT_TRUE(w.Scroller->Visible());
  w.UI_DataboxShow(false);
  EXPECT_FALSE(w.Scroller->Visible());
}

TEST_F(MainListTest, ScrollPositionCentresTheSelection) {
  struct Case {
    int rows, selected, expected;
  };
  // Row 50 gives 45, five rows higher. Five above row 99 would be 94, but with nine rows in view
  // the last position is 100 - 9 = 91. No selection, or a list that fits, gives 0.
  const Case cases[] = {{100, -1, 0}, {5, 3, 0}, {100, 50, 45}, {100, 99, 91}};
  for (const Case& c : cases) {
    Main& w = WithRows(c.rows);
    w.Databox->SetListIndex(c.selected);
    EXPECT_EQ(w.Util_DataboxScrollPos(), c.expected) << c.rows << "/" << c.selected;
    w.Close();
    Settle();
  }
}

TEST_F(MainListTest, PreferencesScreenTakesTheListAwayAndBack) {
  Main& w = WithRows(3);
  w.NAV_PushNode("Prefs", "", "", false);
  w.UI_DataboxShow(false);
  EXPECT_EQ(w.Databox->Left(), -320);
  EXPECT_FALSE(w.Databox->Visible());
  w.UI_DataboxShow(true);
  EXPECT_EQ(w.Databox->Left(), 0);
  EXPECT_TRUE(w.Databox->Visible());
  EXPECT_TRUE(w.Databox->Enabled());
}

TEST_F(MainListTest, CacheDatabaseIsMadeOnce) {
  Main& w = Window();
  auto first = w.DataboxCache();
  EXPECT_EQ(first, w.DataboxCache());
  // A missing table or column would set the error checked next; the rows themselves don't matter.
  auto rs = first->SQLSelect("SELECT device, location, row0, row1, row2, row3 FROM list");
  EXPECT_FALSE(first->Error());
}

TEST_F(MainListTest, EscActsAsBackOnlyWithTheButtonShownAndTheCoverDown) {
  Main& w = WithRows(3);
  // Each refusal has its own cause: first the hidden button, then a key other than Esc, then the
  // raised cover.
  EXPECT_FALSE(w.Event_KeyDown("\x1b"));
  w.BackBtn->SetVisible(true);
  EXPECT_FALSE(w.Event_KeyDown("a"));
  w.UI_ScreenShow(true);
  EXPECT_FALSE(w.Event_KeyDown("\x1b"));
  w.UI_ScreenShow(false);
  // Gives Esc a screen to go back from.
  w.NAV_PushNode("ListFiles", "", "/Files", false);
  EXPECT_TRUE(w.Event_KeyDown("\x1b"));
  // Back down to the root shows the first screen again.
  EXPECT_EQ(w.CurrentNavName(), "ListDevices");
  EXPECT_TRUE(w.Databox->Enabled());
}

TEST_F(MainListTest, PointerAboveOrBelowTheOpenPopUpScrollsItOneRow) {
  Main& w = WithRows(3);
  w.PopCanvas->SetVisible(true);
  w.PopDown->SetVisible(true);
  w.PopDown->DeleteAllRows();
  for (int i = 0; i < 10; ++i) w.PopDown->AddRow("P" + std::to_string(i));
  w.PopDown->SetBounds(100, 100, 100, 90);  // three rows of 30
  const int left = 100, right = 200, top = 100, bottom = 190;
  struct Case {
    int x, y, before, after;
  };
  // Ten rows with three in view scroll no further than 7, so 7 stays 7 below the list and 0 stays
  // 0 above it. Points exactly on an edge don't scroll.
  const Case cases[] = {{150, 99, 0, 0},  {150, 99, 3, 2},   {150, 191, 0, 1}, {150, 191, 7, 7},
                        {left, 99, 3, 3}, {right, 99, 3, 3}, {150, top, 3, 3}, {150, bottom, 3, 3}};
  for (const Case& c : cases) {
    w.PopDown->SetScrollPosition(c.before);
    w.Event_MouseMove(c.x, c.y);
    EXPECT_EQ(w.PopDown->ScrollPosition(), c.after) << c.x << "," << c.y << " from " << c.before;
  }
}

}  // namespace
}  // namespace qrv::test
