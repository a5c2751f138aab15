#include <gtest/gtest.h>

#include <memory>

#include "ControlsTestSupport.h"
#include "platform/gui/Graphics.h"
#include "platform/runtime/Exceptions.h"
#include "ui/controls/iProgress.h"
#include "ui/window/Main.h"

namespace qrv {
namespace {

using test::Grey;
using test::MakeSource;
using test::Rgb;

PicturePtr Grey31(int width, int level) {
  auto p = std::make_shared<Picture>(width, 31);
  p->Graphics().SetForeColor(Color::RGB(level, level, level));
  p->Graphics().FillRect(0, 0, width, 31);
  return p;
}

// White with black bands: once white is left out, the bands go into the busy frame's mask.
PicturePtr Stripes() {
  auto p = std::make_shared<Picture>(208, 64);
  p->Graphics().SetForeColor(Color::Black());
  for (int y = 0; y < 64; y += 8) p->Graphics().FillRect(0, y, 208, 4);
  return p;
}

class iProgressTest : public test::ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    InstallPicture("cartouche", *Grey31(21, 192));  // a white track, a quarter opaque
    InstallPicture("bartouche", *Grey31(21, 64));   // a white fill, three quarters opaque
    InstallPicture("squirmyfour", *Stripes());
  }
  void TearDown() override {
    if (main_) main_->ProgressBar1 = previous_;
    ControlsTest::TearDown();
  }

  std::shared_ptr<iProgress> MakeBar() {
    Window& window = TestWindow(260, 60);
    auto bar = window.Add<iProgress>("ProgressBar1");
    bar->SetBounds(10, 10, 207, 31);
    bar->SetEraseBackground(false);
    bar->SetDoubleBuffer(false);
    window.Show();
    return bar;
  }

  // The timer steps the main window's bar; the test's bar stands in for it while the test runs.
  void MakeItTheWindowsBar(const std::shared_ptr<iProgress>& bar) {
    main_ = &MainWindow();
    previous_ = main_->ProgressBar1;
    main_->ProgressBar1 = bar;
  }

  void Show(iProgress& bar, int value) {
    bar.value = value;
    bar.Refresh(false);
    Settle();
  }

  Main* main_ = nullptr;
  std::shared_ptr<iProgress> previous_;
};

TEST_F(iProgressTest, FillIsClippedToThePercentage) {
  auto bar = MakeBar();
  ASSERT_EQ(bar->mycartouche->Width(), 205);
  // Over the black window: the track a quarter white, the fill three quarters white above it.
  const auto fill = [](int red) { return red > 180 && red < 230; };
  const auto track = [](int red) { return red > 40 && red < 90; };
  struct Case {
    int value;
    int lastFilled;  // x of the last filled column; -1 for none
  };
  for (const Case c : {Case{0, -1}, Case{50, 102}, Case{100, 204}, Case{150, 204}}) {
    SCOPED_TRACE(c.value);
    Show(*bar, c.value);
    const PicturePtr shot = Shot();
    const int y = bar->Top() + 15;
    if (c.lastFilled >= 0) {
      EXPECT_TRUE(fill(shot->Pixel(bar->Left(), y).red));
      EXPECT_TRUE(fill(shot->Pixel(bar->Left() + c.lastFilled, y).red));
    }
    const int after = bar->Left() + c.lastFilled + 1;
    if (c.lastFilled < 204) {
      EXPECT_TRUE(track(shot->Pixel(after, y).red)) << shot->Pixel(after, y).red;
    } else {
      EXPECT_EQ(Rgb(*shot, after, y), 0x000000u);  // beyond the 205-pixel pictures
    }
  }
}

TEST_F(iProgressTest, StretchbuttonRepeatsTheColumnAfterTheMiddle) {
  auto bar = MakeBar();
  struct Case {
    int sourceWidth;
    int capwidth;
    int width;
  };
  for (const Case c : {Case{21, 10, 205}, Case{20, 9, 204}, Case{31, 15, 205}}) {
    SCOPED_TRACE(c.sourceWidth);
    const PicturePtr source = MakeSource(c.sourceWidth, 31);
    const PicturePtr composite = test::Composite(source);
    const PicturePtr result = bar->stretchbutton(source, "");
    ASSERT_EQ(bar->capwidth, c.capwidth);
    ASSERT_EQ(result->Width(), c.width);
    const int cap = c.capwidth;
    const int middle = 207 - c.sourceWidth;
    // Left cap as it is; every middle column is source column cap + 1; the right cap starts at
    // source column cap + 2. The mask follows the same columns.
    for (const auto& [x, from] : {std::pair{0, 0},
                                  {cap - 1, cap - 1},
                                  {cap, cap + 1},
                                  {cap + middle - 1, cap + 1},
                                  {cap + middle, cap + 2},
                                  {c.width - 1, cap + 2 + (c.width - 1 - cap - middle)}}) {
      EXPECT_EQ(Rgb(*result, x, 5), Rgb(*composite, from, 5)) << x;
      EXPECT_EQ(Grey(*result->Mask(), x, 5), Grey(*source->Mask(), from, 5)) << x;
    }
  }
  // With a caption the middle is 1.2 times its 12-point width, whatever the control's width.
  Picture scratch(320, 31);
  scratch.Graphics().SetTextFont("Arial");
  scratch.Graphics().SetTextSize(12);
  const int middle = static_cast<int>(scratch.Graphics().StringWidth("Working") * 1.2);
  EXPECT_EQ(bar->stretchbutton(MakeSource(21, 31), "Working")->Width(), middle + 19);
  EXPECT_EQ(bar->label, "Working");
  EXPECT_THROW(bar->stretchbutton(nullptr, ""), NilObjectException);
}

TEST_F(iProgressTest, BusyAnimationStepsOnTheTimerAndStopsAtZero) {
  auto bar = MakeBar();
  MakeItTheWindowsBar(bar);
  // Made off: a bar at 0 does not turn busy by itself.
  ASSERT_NE(bar->squirmyTimer, nullptr);
  EXPECT_EQ(bar->squirmyTimer->Mode(), TimerMode::Off);
  EXPECT_EQ(bar->squirmyTimer->Period(), 63);
  Advance(1000);
  EXPECT_EQ(bar->value, 0);

  Show(*bar, -1);
  EXPECT_EQ(bar->squirmyTimer->Mode(), TimerMode::Multiple);
  for (int tick = 0; tick < 15; ++tick) Advance(63);
  EXPECT_EQ(bar->value, -16);
  Advance(63);
  EXPECT_EQ(bar->value, -1);

  // The stripes move with the phase: two phases differ somewhere in the bar.
  const PicturePtr first = Shot();
  Advance(63);
  const PicturePtr second = Shot();
  int differing = 0;
  for (int x = bar->Left(); x < bar->Left() + 205; x += 3) {
    for (int y = bar->Top(); y < bar->Top() + 31; ++y)
      differing += Rgb(*first, x, y) != Rgb(*second, x, y) ? 1 : 0;
  }
  EXPECT_GT(differing, 0);

  Show(*bar, 0);
  EXPECT_EQ(bar->squirmyTimer->Mode(), TimerMode::Off);
  Advance(500);
  EXPECT_EQ(bar->value, 0);
}

}  // namespace
}  // namespace qrv
