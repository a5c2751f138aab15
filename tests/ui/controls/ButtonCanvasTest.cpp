/*
 * Checks how a ButtonCanvas sizes, places and paints itself by giving it flat-coloured faces, then
 * reading its properties or single pixels of the captured window. SetLabel is the step that
 * rebuilds the face, so sources, font and alignment are set before it and positions are read after
 * it. The window_ member ties the helpers together: TestWindow stores a new window there, and Shot
 * and the injected mouse events work on that one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ControlsTestSupport.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Group2D.h"
#include "platform/gui/PixmapShape.h"
#include "ui/controls/ButtonCanvas.h"

namespace qrv {
namespace {

using test::Rgb;

// A 31 by 31 face of one colour, opaque.
PicturePtr Solid(Color color) {
  // With one flat colour, a single sampled pixel tells which face is showing, however the source
  // is cut up or stretched.
  auto p = std::make_shared<Picture>(31, 31);
  p->Graphics().SetForeColor(color);
  p->Graphics().FillRect(0, 0, 31, 31);
  return p;
}

class ButtonCanvasTest : public test::ControlsTest {
protected:
  // Leaves the caption to the caller, so the width passed in holds only until SetLabel. Each call
  // replaces window_, and TearDown closes just the last one, so a test making several buttons
  // closes each earlier window itself.
  std::shared_ptr<ButtonCanvas> MakeButton(int left, int width, int alignment) {
    Window& window = TestWindow(320, 100);
    auto button = window.Add<ButtonCanvas>("Button");
    button->SetBounds(left, 20, width, 31);
    button->Alignment = alignment;
    button->setTextFont("DejaVu Sans");
    button->textcolor = Color::White();
    button->UpSrcImage = Solid(Color::RGB(0, 0, 200));
    button->DownSrcImage = Solid(Color::RGB(200, 0, 0));
    window.Show();
    return button;
  }
};

TEST_F(ButtonCanvasTest, WidthFollowsTheCaption) {
  for (const std::string caption : {"", "OK", "A rather long caption for a button"}) {
    SCOPED_TRACE(caption);
    auto button = MakeButton(100, 90, 0);
    button->SetLabel(caption);
    // The middle part is the caption's width plus a fifth, cut to whole pixels and never under 30.
    // For the empty caption that gives 2 * 15 + 30 - 1 = 59 for the face and 60 for the button.
    const int middle = std::max(30, static_cast<int>(button->textw() * 1.2));
    EXPECT_EQ(button->capwidth, 15);
    EXPECT_EQ(button->Up()->Width(), 2 * 15 + middle - 1);
    EXPECT_EQ(button->Width(), button->Up()->Width() + 1);
    EXPECT_EQ(button->Left(), 100);  // alignment 0 keeps the place
    EXPECT_EQ(button->Label(), caption);
    if (caption.empty()) {
      EXPECT_EQ(button->Width(), 60);
    }
    window_->Close();
  }
}

TEST_F(ButtonCanvasTest, AlignmentPlacesTheButton) {
  // Alignment 4 keeps the given width whatever the caption: 244 for the button, with the face one
  // pixel narrower.
  auto fixed = MakeButton(38, 244, 4);
  fixed->SetLabel("Apply");
  EXPECT_EQ(fixed->Up()->Width(), 243);
  EXPECT_EQ(fixed->Width(), 244);
  EXPECT_EQ(fixed->Left(), 38);
  window_->Close();

  auto left = MakeButton(100, 90, 1);
  left->SetLabel("Back");
  // Alignment 1 ignores the starting place of 100 and puts the left edge 12 pixels into the
  // window.
  EXPECT_EQ(left->Left(), 12);
  window_->Close();

  auto right = MakeButton(100, 90, 3);
  right->SetLabel("Export everything");
  // Alignment 3 mirrors that: the right edge ends at 308, which is 12 short of the window's 320,
  // so Left depends on the width the caption produced.
  EXPECT_EQ(right->Left(), 308 - right->Width());
}

TEST_F(ButtonCanvasTest, PressShowsTheDownFaceAndReleaseInsideRaisesActionOnce) {
  auto button = MakeButton(100, 90, 0);
  button->SetLabel("Go");
  const int x = button->Left() + 4;  // on the left cap, clear of the caption
  const int y = button->Top() + 4;
  int actions = 0;
  unsigned duringAction = 0;
  // The capture is taken inside the handler because the face is back up once MouseUp returns.
  button->onAction = [&] {
    ++actions;
    duringAction = Rgb(*Shot(), x, y);
  };

  EXPECT_EQ(Rgb(*Shot(), x, y), 0x0000C8u);
  EventInjector::MouseDown(*window_, x, y);
  EXPECT_EQ(Rgb(*Shot(), x, y), 0xC80000u);
  EventInjector::MouseUp(*window_, button->Left() + 10, button->Top() + 10);
  EXPECT_EQ(actions, 1);
  // Pressed while its action runs, and up again afterwards although the action set no caption.
  EXPECT_EQ(duringAction, 0xC80000u);
  EXPECT_EQ(Rgb(*Shot(), x, y), 0x0000C8u);
}

// A button whose release can be handed to it directly: the test input reaches only the control
// under the pointer, while a real press keeps the mouse for the control wherever it is let go.
class ReleasableButton : public ButtonCanvas {
public:
  using ButtonCanvas::MouseUp;
};

TEST_F(ButtonCanvasTest, ReleaseOnTheEdgeOrOutsideBringsTheUpFaceBackWithoutAction) {
  Window& window = TestWindow(320, 100);
  auto button = window.Add<ReleasableButton>("Button");
  button->SetBounds(100, 20, 90, 31);
  button->setTextFont("DejaVu Sans");
  button->UpSrcImage = Solid(Color::RGB(0, 0, 200));
  button->DownSrcImage = Solid(Color::RGB(200, 0, 0));
  window.Show();
  button->SetLabel("Go");
  int actions = 0;
  button->onAction = [&] { ++actions; };
  const int x = button->Left() + 4;
  const int y = button->Top() + 4;
  struct Release {
    int dx, dy;
  };
  // Offsets are relative to the button. Row 0 and column 0 lie within its bounds yet count as
  // outside for the action, while Width() and 31 are the first positions past the far edges.
  for (const Release r :
       {Release{0, 10}, Release{10, 0}, Release{button->Width(), 10}, Release{10, 31}, Release{-50, 40}}) {
    SCOPED_TRACE(std::to_string(r.dx) + "," + std::to_string(r.dy));
    EventInjector::MouseDown(*window_, x, y);
    EXPECT_EQ(Rgb(*Shot(), x, y), 0xC80000u);
    if (r.dx >= 0 && r.dx < button->Width() && r.dy >= 0 && r.dy < button->Height()) {
      EventInjector::MouseUp(*window_, button->Left() + r.dx, button->Top() + r.dy);
    } else {
      EventInjector::MouseUp(*window_, 5, 5);  // lands beside the button
      // Takes the button's own coordinates, so Left() and Top() are not added as they are for the
      // injector.
      button->MouseUp(r.dx, r.dy);
    }
    EXPECT_EQ(Rgb(*Shot(), x, y), 0x0000C8u);
  }
  EXPECT_EQ(actions, 0);
}

TEST_F(ButtonCanvasTest, MissingSourceShowsTheCaptionOnAClearFace) {
  // Built without MakeButton, which would set both source images.
  Window& window = TestWindow(320, 100);
  auto button = window.Add<ButtonCanvas>("Button");
  button->SetBounds(100, 20, 90, 31);
  button->setTextFont("DejaVu Sans");
  button->textcolor = Color::White();
  button->textsize = 14;
  window.Show();
  button->SetLabel("WWWW");
  EXPECT_EQ(button->capwidth, 15);
  EXPECT_EQ(button->Up()->Height(), 31);
  const PicturePtr shot = Shot();
  // The face lets the black window show; the caption is drawn on it.
  EXPECT_EQ(Rgb(*shot, button->Left() + 2, button->Top() + 2), 0x000000u);
  int bright = 0;
  for (int x = button->Left(); x < button->Left() + button->Width(); ++x) {
    for (int y = button->Top(); y < button->Top() + 31; ++y) bright += shot->Pixel(x, y).red > 150 ? 1 : 0;
  }
  EXPECT_GT(bright, 10);
}

TEST_F(ButtonCanvasTest, IconLabelStandsInForTheCaption) {
  auto button = MakeButton(100, 90, 0);
  button->SetLabel("Go");
  // Holding the old face also keeps its address from being reused, so the later pointer comparison
  // is reliable.
  const PicturePtr face = button->Up();
  button->iconlabel = std::make_shared<PixmapShape>(std::make_shared<Picture>(44, 20));
  EXPECT_EQ(button->Label(), "@");
  button->SetLabel("Something else");
  EXPECT_EQ(button->textw(), 44);
  EXPECT_EQ(button->Up(), face);  // nothing rebuilt
}

TEST_F(ButtonCanvasTest, FontChangeWaitsForTheNextCaption) {
  auto button = MakeButton(100, 90, 0);
  button->SetLabel("Go");
  const PicturePtr face = button->Up();
  button->setTextFont("DejaVu Serif");
  EXPECT_EQ(button->Up(), face);
  EXPECT_EQ(button->textFont(), "DejaVu Serif");
  // The caption is the same on purpose: repeating it must still rebuild the face once the font has
  // changed.
  button->SetLabel("Go");
  EXPECT_NE(button->Up(), face);
}

}  // namespace
}  // namespace qrv
