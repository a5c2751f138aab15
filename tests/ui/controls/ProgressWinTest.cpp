/*
 * Follows the shared progress window through its life: first use makes it open but hidden, closing
 * it while hidden leaves the same instance in place, and closing it while visible removes it, so
 * that the next use makes another.
 */
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "ui/controls/ProgressWin.h"

namespace qrv {
namespace {

class ProgressWinTest : public test::ControlsTest {};

TEST_F(ProgressWinTest, IsMadeHiddenWithItsControlsAndNeverShownByClosing) {
  ProgressWin::CloseIfVisible();  // first use: made, hidden, left alone
  ProgressWin& window = TheProgressWin();
  EXPECT_TRUE(window.IsOpen());
  EXPECT_FALSE(window.Visible());
  EXPECT_EQ(window.Width(), 256);
  EXPECT_EQ(window.Height(), 96);
  EXPECT_EQ(window.Frame(), Window::FrameKind::Sheet);
  EXPECT_EQ(window.Title(), "Untitled");
  EXPECT_FALSE(window.CloseButton());
  EXPECT_FALSE(window.Resizeable());
  ASSERT_NE(window.Barstatus(), nullptr);
  EXPECT_EQ(window.Barstatus()->Text(), "Loading");
  EXPECT_EQ(window.Barstatus()->Alignment(), 1);
  ASSERT_NE(window.ProgressCocoa(), nullptr);
  EXPECT_EQ(window.ProgressCocoa()->Maximum(), 100);
  EXPECT_EQ(window.ProgressCocoa()->Left(), 20);
  EXPECT_EQ(window.ProgressCocoa()->Top(), 56);
  // Comparing addresses shows that the accessor hands out the same window, before and after a
  // close request that finds it hidden.
  EXPECT_EQ(&TheProgressWin(), &window);
  ProgressWin::CloseIfVisible();
  EXPECT_EQ(&TheProgressWin(), &window);
}

TEST_F(ProgressWinTest, AVisibleWindowIsClosedAndTheAccessorMakesANewOne) {
  TheProgressWin().Show();
  Settle();
  ProgressWin::CloseIfVisible();
  Settle();
  // This lookup must come before TheProgressWin, which would make a window itself and hide whether
  // the old one had gone.
  EXPECT_EQ(Window::ExistingInstance<ProgressWin>(), nullptr);
  ProgressWin& second = TheProgressWin();
  EXPECT_TRUE(second.IsOpen());
  EXPECT_FALSE(second.Visible());
}

}  // namespace
}  // namespace qrv
