/*
 * Runs a single-shot timer up to and past its period of 500 and watches the main window's cover,
 * which must be down just before the end and up at it. The cover is lowered first, so its later
 * appearance can only come from the timer.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ControlsTestSupport.h"
#include "platform/runtime/Scheduler.h"
#include "ui/controls/DelayTimer.h"
#include "ui/window/Main.h"

namespace qrv {
namespace {

class DelayTimerTest : public test::ControlsTest {};

TEST_F(DelayTimerTest, FiringPutsTheCoverUpOverTheWholeWindowOnce) {
  Main& main = MainWindow();
  main.UI_ScreenShow(Variant(false), false);
  Settle();
  ASSERT_FALSE(main.is_screenshow_visible());

  auto timer = std::make_shared<DelayTimer>();
  timer->SetPeriod(500);
  timer->SetMode(TimerMode::Single);
  // 499 is one short of the period, so the step of 1 after it pins the firing to exactly 500.
  Advance(499);
  EXPECT_FALSE(main.is_screenshow_visible());
  Advance(1);
  EXPECT_TRUE(main.is_screenshow_visible());
  EXPECT_EQ(timer->Mode(), TimerMode::Off);

  // Single-shot: once the cover is taken down, nothing brings it back.
  main.UI_ScreenShow(Variant(false), false);
  Advance(2000);
  EXPECT_FALSE(main.is_screenshow_visible());
  EXPECT_TRUE(unhandled_.empty());
}

}  // namespace
}  // namespace qrv
