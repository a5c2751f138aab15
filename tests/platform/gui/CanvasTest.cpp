/*
 * Checks what a Canvas shows and which events it gets, by capturing its window and reading single
 * pixels. The fixture's window is pure green, so green in a capture means that nothing was painted
 * there or that it was see-through. Shot() lets pending events run before capturing, so a test can
 * change the canvas and look at the result straight away.
 */
#include <gtest/gtest.h>

#include <memory>

#include "GuiTestSupport.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Window.h"

namespace qrv {
namespace {

using test::Rgb;

class CanvasTest : public test::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    window_ = std::make_shared<Window>();
    window_->SetBounds(0, 0, 200, 120);
    window_->SetBackColor(Color::RGB(0, 255, 0));
  }
  // The window is closed and released before the base fixture is torn down.
  void TearDown() override {
    window_->Close();
    window_.reset();
    GuiTest::TearDown();
  }
  PicturePtr Shot() {
    Settle();
    return window_->Capture();
  }
  std::shared_ptr<Window> window_;
};

// A 40x40 picture: blue left half, red right half, with its top quarter masked out.
PicturePtr Known() {
  auto p = std::make_shared<Picture>(40, 40);
  p->Graphics().SetForeColor(Color::RGB(0, 0, 255));
  p->Graphics().FillRect(0, 0, 20, 40);
  p->Graphics().SetForeColor(Color::RGB(255, 0, 0));
  p->Graphics().FillRect(20, 0, 20, 40);
  // White in the mask hides the picture: rows 0 to 9 become see-through, and the rest of the mask
  // is left as it was made.
  p->Mask()->Graphics().SetForeColor(Color::White());
  p->Mask()->Graphics().FillRect(0, 0, 40, 10);
  return p;
}

TEST_F(CanvasTest, PaintsItsBackdropThenItsPaintEventWithTheMask) {
  auto canvas = window_->Add<Canvas>("Canvas");
  canvas->SetBounds(10, 10, 100, 60);
  canvas->SetBackdrop(Known());
  int paints = 0;
  canvas->onPaint = [&](Graphics& g) {
    ++paints;
    // The surface is measured and drawn in the canvas's own coordinates; the window is 200 wide.
    EXPECT_EQ(g.Width(), 100);
    g.SetForeColor(Color::Black());
    g.FillRect(60, 0, 10, 10);
    // Drawn at half size. With the canvas at 10,10 it covers window columns 70 to 89 and rows 30
    // to 49, and the ten masked rows shrink to five, 30 to 34.
    g.DrawPicture(*Known(), 60, 20, 20, 20, 0, 0, 40, 40);
  };
  window_->Show();
  auto shot = Shot();
  EXPECT_GE(paints, 1);
  EXPECT_EQ(Rgb(*shot, 15, 35), 0x0000FFu);
  EXPECT_EQ(Rgb(*shot, 45, 35), 0xFF0000u);
  EXPECT_EQ(Rgb(*shot, 15, 12), 0x00FF00u) << "masked out: the window shows through";
  EXPECT_EQ(Rgb(*shot, 75, 12), 0x000000u);
  // Window 72,40 is canvas 62,30, which is 2,10 in the scaled copy and 4,20 in the picture: the
  // blue half.
  EXPECT_EQ(Rgb(*shot, 72, 40), 0x0000FFu) << "scaled half size";
  EXPECT_EQ(Rgb(*shot, 88, 40), 0xFF0000u);
  EXPECT_EQ(Rgb(*shot, 72, 31), 0x00FF00u);
  EXPECT_EQ(Rgb(*shot, 150, 50), 0x00FF00u);
}

TEST_F(CanvasTest, DirectDrawingShowsUntilTheNextRefresh) {
  auto canvas = window_->Add<Canvas>("Canvas");
  canvas->SetBounds(0, 0, 50, 50);
  canvas->onPaint = [](Graphics& g) {
    g.SetForeColor(Color::RGB(255, 0, 0));
    g.FillRect(0, 0, 50, 50);
    g.ClearRect(40, 40, 10, 10);
  };
  window_->Show();
  Settle();
  // The reference is kept past the refresh below, where it is drawn on again.
  auto& g = canvas->Graphics();
  g.SetForeColor(Color::RGB(0, 0, 255));
  g.FillRect(0, 0, 10, 10);
  EXPECT_EQ(Rgb(*Shot(), 5, 5), 0x0000FFu);
  // Outside the drawn square the red from onPaint is still there: drawing directly adds to the
  // picture and does not replace it.
  EXPECT_EQ(Rgb(*Shot(), 20, 20), 0xFF0000u);
  EXPECT_EQ(Rgb(*Shot(), 45, 45), 0x00FF00u) << "a control clears to see-through";
  canvas->Refresh(false);
  EXPECT_EQ(Rgb(*Shot(), 5, 5), 0xFF0000u);
  // A surface kept from before keeps working.
  g.FillRect(0, 0, 10, 10);
  EXPECT_EQ(Rgb(*Shot(), 5, 5), 0x0000FFu);
}

TEST_F(CanvasTest, FocusAndKeys) {
  auto canvas = window_->Add<Canvas>("Canvas");
  canvas->SetBounds(0, 0, 50, 50);
  canvas->SetAcceptFocus(true);
  canvas->SetAcceptTabs(true);
  std::string keys;
  int gotFocus = 0;
  canvas->events.KeyDown = [&](const std::string& key) {
    keys += key;
    return true;
  };
  canvas->events.GotFocus = [&] { ++gotFocus; };
  window_->Show();
  canvas->SetFocus();
  // Focus may arrive only after events have run, so the keys wait until the canvas has it.
  ASSERT_TRUE(PumpUntil([&] { return canvas->HasFocus(); }));
  EventInjector::Key(*window_, "a");
  EventInjector::Key(*window_, "\t");
  EventInjector::Key(*window_, "\x1e");
  // The tab reaches the handler instead of moving the focus, because the canvas accepts tabs.
  EXPECT_EQ(keys, "a\t\x1e");
  EXPECT_EQ(gotFocus, 1);
}

}  // namespace
}  // namespace qrv
