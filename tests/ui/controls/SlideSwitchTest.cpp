#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ControlsTestSupport.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/Graphics.h"
#include "ui/controls/SlideSwitch.h"

namespace qrv {
namespace {

using test::Rgb;

constexpr std::uint32_t kOnColour = 0x00C800;    // the knob strip's left part
constexpr std::uint32_t kOffColour = 0x0000C8;   // its right part
constexpr std::uint32_t kDisabledOn = 0xC8C800;  // the disabled strip's parts
constexpr std::uint32_t kDisabledOff = 0x00C8C8;

// A strip 120 by 27 whose left 43 columns are one colour and the rest another: at x = 0 the
// switch window shows the left colour at its column 20, at x = -43 the right one.
PicturePtr Strip(std::uint32_t left, std::uint32_t right) {
  auto p = std::make_shared<Picture>(120, 27);
  p->Graphics().SetForeColor(Color::FromHex(left));
  p->Graphics().FillRect(0, 0, 43, 27);
  p->Graphics().SetForeColor(Color::FromHex(right));
  p->Graphics().FillRect(43, 0, 77, 27);
  return p;
}

// A frame 77 by 27: a dark outline, clear inside.
PicturePtr Frame() {
  auto p = std::make_shared<Picture>(77, 27);
  p->Graphics().SetForeColor(Color::RGB(40, 40, 40));
  p->Graphics().FillRect(0, 0, 77, 27);
  auto mask = p->Mask();
  mask->Graphics().SetForeColor(Color::White());
  mask->Graphics().FillRect(2, 2, 73, 23);
  return p;
}

class SlideSwitchTest : public test::ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    InstallPicture("SliderFrame", *Frame());
    InstallPicture("SliderInt", *Strip(kOnColour, kOffColour));
    InstallPicture("SliderIntDisabled", *Strip(kDisabledOn, kDisabledOff));
  }

  std::shared_ptr<SlideSwitch> MakeSwitch(const std::string& caption, int ordinal = 0) {
    Window& window = TestWindow(300, 60);
    auto control = window.Add<SlideSwitch>("Switch");
    control->SetBounds(10, 10, 264, 36);
    control->Ordinal = ordinal;
    window.Show();
    control->SetCaption(caption);
    control->Refresh();
    return control;
  }

  // The colour the switch window shows 20 pixels into the switch, when it stands at the right
  // (or, for a right-to-left caption, at the left).
  std::uint32_t Knob(const SlideSwitch& control, bool atLeft = false) {
    const int switchLeft = atLeft ? 6 : control.Width() - 77 - 6;
    return Rgb(*Shot(), control.Left() + switchLeft + 20, control.Top() + control.Height() / 2);
  }

  // The darkest red channel in a box of the window, and the number of pixels darker than limit.
  struct Ink {
    int darkest = 255;
    int count = 0;
  };
  Ink InkIn(int left, int top, int right, int bottom, int limit = 100) {
    const PicturePtr shot = Shot();
    Ink ink;
    for (int x = left; x < right; ++x) {
      for (int y = top; y < bottom; ++y) {
        const int v = shot->Pixel(x, y).red;
        ink.darkest = std::min(ink.darkest, v);
        ink.count += v < limit ? 1 : 0;
      }
    }
    return ink;
  }
};

TEST_F(SlideSwitchTest, PressFlipsAnEnabledSwitchAndRaisesChangeOnce) {
  auto control = MakeSwitch("Always protect backups");
  int changes = 0;
  control->onChange = [&] { ++changes; };
  EXPECT_FALSE(control->value());
  EXPECT_EQ(Knob(*control), kOffColour);

  EventInjector::Click(*window_, control->Left() + 30, control->Top() + 10);
  EXPECT_TRUE(control->value());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Knob(*control), kOnColour);

  EventInjector::Click(*window_, control->Left() + 230, control->Top() + 30);
  EXPECT_FALSE(control->value());
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(Knob(*control), kOffColour);
}

TEST_F(SlideSwitchTest, ValueFromCodeRepaintsWithoutChange) {
  auto control = MakeSwitch("Archive");
  int changes = 0;
  control->onChange = [&] { ++changes; };
  control->setValue(true);
  EXPECT_EQ(Knob(*control), kOnColour);
  control->setValue(true);
  EXPECT_EQ(Knob(*control), kOnColour);
  EXPECT_EQ(changes, 0);
}

TEST_F(SlideSwitchTest, DisabledSwitchIgnoresPressesAndLooksDisabled) {
  auto enabled = MakeSwitch("HELLO THERE");
  const Ink black =
      InkIn(enabled->Left() + 8, enabled->Top() + 4, enabled->Left() + 120, enabled->Top() + 26, 256);
  EXPECT_LT(black.darkest, 60);

  auto control = MakeSwitch("HELLO THERE");
  control->setValue(true);
  control->SetEnabled(false);
  int changes = 0;
  control->onChange = [&] { ++changes; };
  EventInjector::Click(*window_, control->Left() + 30, control->Top() + 10);
  EXPECT_TRUE(control->value());
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(Knob(*control), kDisabledOn);
  const Ink grey =
      InkIn(control->Left() + 8, control->Top() + 4, control->Left() + 120, control->Top() + 26, 256);
  EXPECT_GE(grey.darkest, 100);
  EXPECT_LE(grey.darkest, 140);
}

TEST_F(SlideSwitchTest, CaptionMarkersMakeAGreySecondLine) {
  // One line: on baseline 22, nothing below the descender-free capitals.
  auto one = MakeSwitch("HELLO");
  const int x0 = one->Left() + 8;
  const int x1 = one->Left() + 150;
  const int top = one->Top();
  EXPECT_GT(InkIn(x0, top + 18, x1, top + 23).count, 0);
  EXPECT_EQ(InkIn(x0, top + 24, x1, top + 34).count, 0);

  // Two parts: the first black on baseline 16, the second grey (size 10) on baseline 28.
  auto two = MakeSwitch("HELLO\\nWORLD");
  EXPECT_GT(InkIn(x0, top + 12, x1, top + 17).count, 0);
  EXPECT_EQ(InkIn(x0, top + 17, x1, top + 34).count, 0);  // nothing black below the first line
  const Ink second = InkIn(x0, top + 20, x1, top + 29, 200);
  EXPECT_GT(second.count, 0);
  EXPECT_GE(second.darkest, 100);

  // Three parts: the third stays on the first line behind its marker, so that line is wider.
  const auto firstLineRight = [&] {
    const PicturePtr shot = Shot();
    int right = 0;
    for (int x = x0; x < one->Left() + 180; ++x) {
      for (int y = top + 6; y < top + 17; ++y) {
        if (shot->Pixel(x, y).red < 100) right = x;
      }
    }
    return right;
  };
  const int twoRight = firstLineRight();
  MakeSwitch("HELLO\\nWORLD\\nAGAIN");
  EXPECT_GT(firstLineRight(), twoRight + 20);
}

TEST_F(SlideSwitchTest, LongCaptionStaysOnOneShortenedLine) {
  auto control = MakeSwitch("A caption far too long to fit beside the switch on one single line");
  const int left = control->Left();
  const int top = control->Top();
  // It runs up to the switch (the wrap width W - 77 - 12 from x = 8) ...
  const PicturePtr shot = Shot();
  int right = 0;
  for (int x = left + 8; x < left + 180; ++x) {
    for (int y = top + 8; y < top + 24; ++y) {
      if (shot->Pixel(x, y).red < 100) right = x;
    }
  }
  EXPECT_GT(right, left + 150);
  // ... and does not wrap: no second line starts below it.
  EXPECT_EQ(InkIn(left + 8, top + 26, left + 175, top + 35).count, 0);
}

TEST_F(SlideSwitchTest, OnlyMiddleAndLastOfAStackDrawTheTopLine) {
  struct Case {
    int ordinal;
    std::uint32_t top;
  };
  for (const Case c : {Case{0, 0x000000}, Case{2, 0xC0C0C0}, Case{3, 0xC0C0C0}}) {
    SCOPED_TRACE(c.ordinal);
    auto control = MakeSwitch("Scroll bar", c.ordinal);
    EXPECT_EQ(Rgb(*Shot(), control->Left() + 40, control->Top()), c.top);
  }
  // The last of a stack reaches above the control, so without the line its top would be white.
  auto last = MakeSwitch("Scroll bar", 3);
  EXPECT_EQ(Rgb(*Shot(), last->Left() + 40, last->Top() + 1), 0xFFFFFFu);
}

TEST_F(SlideSwitchTest, RightToLeftCaptionPutsTheSwitchOnTheLeft) {
  auto control = MakeSwitch("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");  // a Hebrew word
  EXPECT_EQ(Knob(*control, true), kOffColour);
  control->setValue(true);
  EXPECT_EQ(Knob(*control, true), kOnColour);
}

TEST_F(SlideSwitchTest, ResizeAfterOpeningKeepsTheOldBackground) {
  auto control = MakeSwitch("Archive");
  control->SetWidth(300);
  control->Refresh();
  const PicturePtr shot = Shot();
  EXPECT_EQ(Rgb(*shot, control->Left() + 250, control->Top() + 2), 0xFFFFFFu);
  EXPECT_EQ(Rgb(*shot, control->Left() + 280, control->Top() + 2), 0x000000u);
}

TEST_F(SlideSwitchTest, CaptionIsMeasuredPlainAtSize14) {
  auto control = MakeSwitch("Measure me");
  Picture scratch(320, 60);
  scratch.Graphics().SetTextFont("DejaVu Sans");
  scratch.Graphics().SetTextSize(14);
  EXPECT_EQ(control->textw(), static_cast<int>(scratch.Graphics().StringWidth("Measure me")));
  EXPECT_EQ(control->baseline, static_cast<int>(36 / 2.0 + control->texth() / 2.0 - 2));
}

}  // namespace
}  // namespace qrv
