/*
 * Presses the window's scroll strip at chosen heights and checks which presses it takes, then runs
 * the two Back handlers over a prepared navigation stack. The tests call the handlers directly on
 * the fixture's window: the first reads the returned value, the second the stack that is left.
 */
#include <gtest/gtest.h>

#include "fixtures/NavigationFixture.h"
#include "platform/gui/Canvas.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class BarHandlersTest : public NavigationFixture {};

TEST_F(BarHandlersTest, APressCountsOnlyInsideTheThumb) {
  Main& w = Window();
  struct Case {
    const char* what;
    int rows;
    int scroll;
    bool ownBar;
    // Both edges of the thumb count as outside: with a thumb from 114 to 294, presses at 115 and
    // 293 are taken, 114 and 294 refused. At the end of the long list the top edge is 456 - 72 =
    // 384.
    std::vector<int> inside, outside;
  };
  // The list shows 10 rows of 48 and the strip is 456 high.
  const Case cases[] = {
      {"half the rows fit: a thumb of 180 at the top", 20, 0, false, {1, 90, 179}, {0, 180, 300}},
      {"scrolled by five rows: the thumb starts at 114", 20, 5, false, {115, 293}, {114, 294}},
      {"a long list scrolled to its end: the thumb stays inside", 400, 399, false, {385, 455}, {384, 300}},
      {"a long list: the shortest thumb, 72", 400, 0, false, {1, 71}, {72}},
      {"all rows fit", 10, 0, false, {}, {1, 100}},
      {"the list's own scroll bar", 20, 0, true, {}, {1, 100}},
  };
  w.Databox->SetHeight(480);
  w.Scroller->SetHeight(456);
  for (const Case& c : cases) {
    w.Databox->DeleteAllRows();
    for (int i = 0; i < c.rows; ++i) AddRow("row", ">", std::to_string(i));
    w.Databox->SetScrollBarVertical(c.ownBar);
    w.Databox->SetScrollPosition(c.scroll);
    w.Scroller->SetVisible(true);
    for (int y : c.inside) EXPECT_TRUE(w.Scroller_MouseDown(2, y)) << c.what << " y " << y;
    for (int y : c.outside) EXPECT_FALSE(w.Scroller_MouseDown(2, y)) << c.what << " y " << y;
  }
  w.Scroller->SetVisible(false);
  EXPECT_FALSE(w.Scroller_MouseDown(2, 10));
}

TEST_F(BarHandlersTest, TheBarButtonsRunBackAndTheAction) {
  Main& w = Window();
  w.SetCurrentQRVDevice(AddDevice("Phone", "X", "4.0"));
  SetStack({{"ListDevices"}, {"ListCategories", "", "X"}, {"ListNotes"}});
  w.BackBtn_Action();
  EXPECT_EQ(Current(), "ListCategories(X)");
  // Goes on from the screen the first handler left, so the two calls together take two screens off
  // the stack.
  w.BackBtnCocoa_Action();
  EXPECT_EQ(Stack(), "Main>ListDevices");
  EXPECT_EQ(w.BackBtn->Label(), "Back");
  EXPECT_EQ(w.ExportBtn->Alignment, 3);
  EXPECT_EQ(w.BackBtn->Alignment, 1);
}

}  // namespace
}  // namespace qrv::test
