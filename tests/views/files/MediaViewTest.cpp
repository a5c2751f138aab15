#include "views/files/MediaView.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/gui/Picture.h"
#include "platform/runtime/Exceptions.h"

namespace qrv::mediaview {
namespace {

PicturePtr Filled(int w, int h, Color c) {
  auto p = std::make_shared<Picture>(w, h);
  p->Graphics().SetForeColor(c);
  p->Graphics().FillRect(0, 0, w, h);
  return p;
}

bool Near(Color a, Color b, int tolerance = 3) {
  return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
         std::abs(a.blue - b.blue) <= tolerance;
}

TEST(MediaViewTest, APhotoStandsUprightWithItsShorterSideAt256) {
  struct Case {
    int w, h;
    bool turned;
    int shownW, shownH;
  };
  // 256 * 640 / 480 is 341.33: made whole, 341.
  for (const Case c : {Case{640, 480, true, 256, 341}, Case{480, 640, false, 256, 341},
                       Case{300, 300, false, 256, 256}, Case{4000, 3000, true, 256, 341}}) {
    const PhotoGeometry g = PhotoLayout(c.w, c.h);
    EXPECT_EQ(g.turned, c.turned) << c.w << "x" << c.h;
    EXPECT_EQ(g.rotation, c.turned ? kQuarterTurn : 0.0);
    EXPECT_EQ(g.shownWidth, c.shownW) << c.w << "x" << c.h;
    EXPECT_EQ(g.shownHeight, c.shownH) << c.w << "x" << c.h;
  }
}

TEST(MediaViewTest, TheMoviePlayerFollowsTheRuleOfItsLongerSide) {
  const MovieGeometry tall = MovieLayout(296, 400);
  EXPECT_EQ(tall.width, 296);
  EXPECT_TRUE(tall.height == 393 || tall.height == 394) << tall.height;
  EXPECT_TRUE(tall.top == 67 || tall.top == 68) << tall.top;
  EXPECT_EQ(tall.left, 12);
  const MovieGeometry wide = MovieLayout(296, 200);
  EXPECT_EQ(wide.width, 266);
  EXPECT_EQ(wide.height, 200);
  EXPECT_EQ(wide.top, 164);
}

TEST(MediaViewTest, PicScaleKeepsAFifthOfMarginAndItsRotateTurnsTheSize) {
  const Size s = PicScaleSize(1000, 500, 300, 300, 1);
  EXPECT_EQ(s.width, 240);
  EXPECT_EQ(s.height, 120);
  // The factor is capped: a small picture grows no more than maxFactor allows.
  EXPECT_EQ(PicScaleSize(10, 10, 1000, 1000, 2).width, 16);

  auto source = Filled(1000, 500, Color::RGB(200, 30, 30));
  PicturePtr scaled = PicScale(*source, 300, 300, 1);
  EXPECT_EQ(scaled->Width(), 240);
  EXPECT_EQ(scaled->Height(), 120);
  EXPECT_TRUE(Near(scaled->Pixel(120, 60), Color::RGB(200, 30, 30)));

  // A picture red on its left half turns a quarter: height wide, width high, the red at one end.
  auto halves = Filled(40, 20, Color::RGB(0, 0, 220));
  halves->Graphics().SetForeColor(Color::RGB(220, 0, 0));
  halves->Graphics().FillRect(0, 0, 20, 20);
  PicturePtr turned = PicRotate(*halves);
  EXPECT_EQ(turned->Width(), 20);
  EXPECT_EQ(turned->Height(), 40);
  const Color top = turned->Pixel(10, 5), bottom = turned->Pixel(10, 35);
  EXPECT_TRUE((top.red > 150 && bottom.blue > 150) || (top.blue > 150 && bottom.red > 150));
}

TEST(MediaViewTest, BlurAveragesOnlyThePixelsThatAreThere) {
  // Radius 0: a copy, same size, same pixels.
  auto checker = std::make_shared<Picture>(3, 2);
  checker->SetPixel(0, 0, Color::RGB(10, 20, 30));
  checker->SetPixel(2, 1, Color::RGB(250, 0, 7));
  PicturePtr copy = Blur(*checker, 0);
  ASSERT_EQ(copy->Width(), 3);
  ASSERT_EQ(copy->Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(copy->Pixel(x, y).red, checker->Pixel(x, y).red) << x << "," << y;

  // One colour stays that colour everywhere, edges and corners included, and every pixel is
  // written: a blur that divided by the full window would darken the corners to 4/9.
  PicturePtr even = Blur(*Filled(3, 3, Color::RGB(90, 180, 27)), 1);
  ASSERT_EQ(even->Width(), 3);
  ASSERT_EQ(even->Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(even->Pixel(x, y), Color::RGB(90, 180, 27)) << x << "," << y;

  // A white dot in black spreads over its neighbours: the corner sees 1 of 4 pixels, the middle 1 of 9.
  auto dot = Filled(3, 3, Color::RGB(0, 0, 0));
  dot->SetPixel(0, 0, Color::RGB(252, 252, 252));
  PicturePtr spread = Blur(*dot, 1);
  EXPECT_EQ(spread->Pixel(0, 0).red, 63);
  EXPECT_EQ(spread->Pixel(1, 1).red, 28);
  EXPECT_EQ(spread->Pixel(2, 2).red, 0);
  EXPECT_THROW(Blur(*dot, -1), InvalidArgumentException);
}

TEST(MediaViewTest, TheImageScreenLeavesOnlyTheBandForTheBar) {
  ImageScreenParts parts;
  parts.background = Filled(320, 480, Color::RGB(40, 40, 40));
  parts.photo = Filled(640, 480, Color::RGB(220, 0, 0));
  PicturePtr screen = ComposeImageScreen(320, 480, 320, 480, parts);
  ASSERT_EQ(screen->Width(), 320);
  ASSERT_EQ(screen->Height(), 480);
  PicturePtr mask = screen->Mask(false);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->Pixel(0, 0), Color::RGB(255, 255, 255));
  EXPECT_EQ(mask->Pixel(319, 47), Color::RGB(255, 255, 255));
  EXPECT_EQ(mask->Pixel(10, 48), Color::RGB(0, 0, 0));
  EXPECT_EQ(mask->Pixel(160, 264), Color::RGB(0, 0, 0));
  // The photo (turned, 256 x 341) sits centred on (160, 264); outside it the grey band shows.
  EXPECT_TRUE(Near(screen->Pixel(160, 264), Color::RGB(220, 0, 0)));
  EXPECT_TRUE(Near(screen->Pixel(160, 264 - 160), Color::RGB(220, 0, 0)));
  EXPECT_TRUE(Near(screen->Pixel(5, 60), Color::RGB(0x80, 0x80, 0x80)));
}

}  // namespace
}  // namespace qrv::mediaview
