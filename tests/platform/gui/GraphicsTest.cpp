/*
 * Draws into in-memory pictures through their Graphics and reads single pixels back to see what
 * landed where. The helpers build small source pictures with known colours and masks, which the
 * tests then copy, scale, clip, turn, save and reopen. Settings such as fore colour, pen and font
 * stay with a picture's Graphics from one call to the next, so the order of the setters matters
 * within a test. Exact colours are expected inside flat areas, and a tolerance is allowed where
 * colours are blended or sizes rounded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "GuiTestSupport.h"
#include "fixtures/Sandbox.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Group2D.h"
#include "platform/gui/Picture.h"
#include "platform/gui/PixmapShape.h"
#include "platform/gui/RoundRectShape.h"
#include "platform/gui/TextShape.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

using test::Rgb;

class GraphicsTest : public test::GuiTest {};

// Relies on both Graphics() calls reaching the same drawing state: the colour set through the
// first is the one the second fills with.
PicturePtr Solid(int w, int h, Color c) {
  auto p = std::make_shared<Picture>(w, h);
  p->Graphics().SetForeColor(c);
  p->Graphics().FillRect(0, 0, w, h);
  return p;
}

// Whether anything but white lies in the area x0 <= x < x1, y0 <= y < y1.
bool Inked(const Picture& p, int x0, int x1, int y0, int y1) {
  // Stops at the first pixel that isn't white; an empty range (x0 >= x1 or y0 >= y1) counts as not
  // inked.
  for (int x = x0; x < x1; ++x) {
    for (int y = y0; y < y1; ++y) {
      if (Rgb(p, x, y) != 0xFFFFFFu) return true;
    }
  }
  return false;
}

TEST_F(GraphicsTest, NewPictureIsOpaqueWhiteAndPixelsOutsideRaise) {
  Picture p(4, 3);
  EXPECT_EQ(p.Width(), 4);
  EXPECT_EQ(p.Height(), 3);
  EXPECT_EQ(Rgb(p, 3, 2), 0xFFFFFFu);
  EXPECT_FALSE(p.HasMask());
  // Valid coordinates here are x 0 to 3 and y 0 to 2, so x = 4 is the first column outside.
  EXPECT_THROW(p.Pixel(4, 0), OutOfBoundsException);
  EXPECT_THROW(p.Pixel(0, -1), OutOfBoundsException);
  EXPECT_THROW(Picture(0, 5), InvalidArgumentException);
}

TEST_F(GraphicsTest, MaskMakesWhiteTransparentBlackOpaqueAndGreyPartial) {
  auto red = Solid(30, 10, Color::RGB(255, 0, 0));
  // The picture has no mask of its own yet; asking for it attaches an opaque one, and what is
  // drawn into that mask later counts when the picture is drawn.
  auto mask = red->Mask();
  ASSERT_TRUE(mask);
  EXPECT_EQ(Rgb(*mask, 0, 0), 0x000000u) << "a new mask is opaque";
  mask->Graphics().SetForeColor(Color::White());
  mask->Graphics().FillRect(0, 0, 10, 10);
  mask->Graphics().SetForeColor(Color::RGB(128, 128, 128));
  mask->Graphics().FillRect(10, 0, 10, 10);

  auto target = Solid(30, 10, Color::RGB(0, 0, 255));
  target->Graphics().DrawPicture(*red, 0, 0);
  EXPECT_EQ(Rgb(*target, 5, 5), 0x0000FFu);   // white mask: the target shows
  EXPECT_EQ(Rgb(*target, 25, 5), 0xFF0000u);  // black mask: the picture
  // Mask grey 128 leaves the picture 255 - 128 = 127 parts of 255: red comes to about 127, and the
  // target's blue keeps about 128.
  const Color half = target->Pixel(15, 5);
  EXPECT_NEAR(half.red, 127, 3);
  EXPECT_NEAR(half.blue, 128, 3);
}

// A black picture whose mask is, from left to right, transparent, opaque and half transparent,
// 10 pixels each.
PicturePtr BlackWithThreeMaskBands() {
  auto p = Solid(30, 10, Color::Black());
  // The reference is used after the pointer returned by Mask() is gone, so it depends on the
  // picture holding on to its mask. Pixels 10 to 19 are never filled below and stay opaque, as a
  // new mask is.
  auto& g = p->Mask()->Graphics();
  g.SetForeColor(Color::White());
  g.FillRect(0, 0, 10, 10);
  g.SetForeColor(Color::RGB(128, 128, 128));
  g.FillRect(20, 0, 10, 10);
  return p;
}

// A picture drawn into another's mask, plainly or as a shape, leaves the mask as it was where the
// picture is transparent, puts its greys where it is opaque, and blends them in between.
TEST_F(GraphicsTest, DrawingIntoAMaskKeepsThePicturesTransparency) {
  const auto source = BlackWithThreeMaskBands();
  struct Way {
    const char* name;
    std::function<void(Graphics&)> draw;
  };
  // A shape is placed by its centre, so drawing this 30x10 one at (15, 5) covers the same area as
  // the two DrawPicture calls at (0, 0). That lets one set of expectations serve all three ways.
  PixmapShape shape(source);
  for (const Way& way :
       {Way{"DrawPicture", [&](Graphics& g) { g.DrawPicture(*source, 0, 0); }},
        Way{"scaled", [&](Graphics& g) { g.DrawPicture(*source, 0, 0, 30, 10, 0, 0, 30, 10); }},
        Way{"PixmapShape", [&](Graphics& g) { g.DrawObject(shape, 15, 5); }}}) {
    SCOPED_TRACE(way.name);
    // Target and mask are made afresh for each way, so no result can be left over from the one
    // before.
    auto target = Solid(30, 10, Color::RGB(0, 0, 255));
    auto mask = target->Mask();
    mask->Graphics().SetForeColor(Color::RGB(200, 200, 200));
    mask->Graphics().FillRect(0, 0, 30, 10);
    way.draw(mask->Graphics());
    EXPECT_EQ(Rgb(*mask, 5, 5), 0xC8C8C8u) << "transparent: the mask as it was";
    EXPECT_EQ(Rgb(*mask, 15, 5), 0x000000u) << "opaque: the picture's black";
    // The mask held 200 and the source is black at half strength: 200 * 128 / 255 is about 100.
    EXPECT_NEAR(mask->Pixel(25, 5).red, 100, 3) << "half: halfway between";
  }
}

TEST_F(GraphicsTest, TransparentPictureLeavesOutItsWhitePixels) {
  auto p = Solid(10, 10, Color::White());
  p->Graphics().SetForeColor(Color::RGB(0, 0, 255));
  p->Graphics().FillRect(5, 0, 5, 10);
  // White is left out by colour here, with no mask involved: columns 0 to 4 let the green target
  // through and columns 5 to 9 cover it with blue.
  p->SetTransparent(true);
  auto target = Solid(10, 10, Color::RGB(0, 255, 0));
  target->Graphics().DrawPicture(*p, 0, 0);
  EXPECT_EQ(Rgb(*target, 2, 5), 0x00FF00u);
  EXPECT_EQ(Rgb(*target, 7, 5), 0x0000FFu);
}

TEST_F(GraphicsTest, ScaledDrawingStretchesWithoutSmoothing) {
  Picture checker(2, 2);
  checker.SetPixel(0, 0, Color::RGB(255, 0, 0));
  checker.SetPixel(1, 0, Color::RGB(0, 255, 0));
  checker.SetPixel(0, 1, Color::RGB(0, 0, 255));
  checker.SetPixel(1, 1, Color::Black());
  Picture target(8, 8);
  // The first four numbers are the target rectangle, the last four the source rectangle. Each
  // source pixel becomes a 4x4 block, so the edges run between 3 and 4; the pixels read on both
  // sides of them would be mixed colours if the scaling smoothed.
  target.Graphics().DrawPicture(checker, 0, 0, 8, 8, 0, 0, 2, 2);
  EXPECT_EQ(Rgb(target, 3, 3), 0xFF0000u);
  EXPECT_EQ(Rgb(target, 4, 3), 0x00FF00u);
  EXPECT_EQ(Rgb(target, 3, 4), 0x0000FFu);
  EXPECT_EQ(Rgb(target, 7, 7), 0x000000u);
  // A source rectangle picks part of the picture.
  Picture part(4, 4);
  // The 1x1 source rectangle at (1, 1) holds just the black pixel, which must fill the whole
  // target.
  part.Graphics().DrawPicture(checker, 0, 0, 4, 4, 1, 1, 1, 1);
  EXPECT_EQ(Rgb(part, 0, 0), 0x000000u);
  EXPECT_EQ(Rgb(part, 3, 3), 0x000000u);
}

TEST_F(GraphicsTest, DrawingAPictureIntoItselfMovesTheArea) {
  Picture p(6, 1);
  // A different red in each column (0, 40, 80, 120, 160, 200) shows where every pixel ends up.
  for (int x = 0; x < 6; ++x) p.SetPixel(x, 0, Color::RGB(x * 40, 0, 0));
  // Overlapping copy one pixel to the right, as a scroll does.
  p.Graphics().DrawPicture(p, 1, 0, 5, 1, 0, 0, 5, 1);
  EXPECT_EQ(p.Pixel(0, 0).red, 0);
  // The row must become 0, 0, 40, 80, 120, 160. Copying pixel by pixel from the left would read
  // columns already overwritten and spread the first 0 over the whole row.
  for (int x = 1; x < 6; ++x) EXPECT_EQ(p.Pixel(x, 0).red, (x - 1) * 40) << x;
}

TEST_F(GraphicsTest, ClipKeepsDrawingInsideAndMovesTheOrigin) {
  Picture p(20, 20);
  // The clip covers pixels 5 to 8 both ways, and its own (0, 0) is the picture's (5, 5). The
  // oversized fill below must therefore stop short of 4 and 9.
  auto clip = p.Graphics().Clip(5, 5, 4, 4);
  EXPECT_EQ(clip->Width(), 4);
  clip->SetForeColor(Color::Black());
  clip->FillRect(-10, -10, 100, 100);
  EXPECT_EQ(Rgb(p, 5, 5), 0u);
  EXPECT_EQ(Rgb(p, 8, 8), 0u);
  EXPECT_EQ(Rgb(p, 4, 5), 0xFFFFFFu);
  EXPECT_EQ(Rgb(p, 9, 9), 0xFFFFFFu);
  // A clip of a clip stays inside both.
  auto inner = clip->Clip(2, 2, 10, 10);
  // The inner clip starts at 5 + 2 = 7 in the picture. It asks for 10 pixels, but the outer clip
  // ends at 8, so only 7 and 8 can turn red.
  inner->SetForeColor(Color::RGB(255, 0, 0));
  inner->FillRect(0, 0, 100, 100);
  EXPECT_EQ(Rgb(p, 7, 7), 0xFF0000u);
  EXPECT_EQ(Rgb(p, 10, 10), 0xFFFFFFu);
}

TEST_F(GraphicsTest, RoundRectOutlineFollowsThePenSizesAndPolygonsFill) {
  Picture p(40, 40);
  auto& g = p.Graphics();
  g.SetForeColor(Color::Black());
  g.SetPenWidth(4);
  g.SetPenHeight(4);
  g.DrawRoundRect(0, 0, 40, 40, 8, 8);
  // The pen draws inwards from the rectangle's edge, so the 4-pixel outline takes up columns 0 to
  // 3 and rows 0 to 3; (6, 20) is already inside it and stays white.
  EXPECT_EQ(Rgb(p, 1, 20), 0u);
  EXPECT_EQ(Rgb(p, 20, 2), 0u);
  EXPECT_EQ(Rgb(p, 6, 20), 0xFFFFFFu);
  EXPECT_EQ(Rgb(p, 20, 20), 0xFFFFFFu);

  g.FillRoundRect(10, 10, 20, 20, 6, 6);
  EXPECT_EQ(Rgb(p, 20, 20), 0u);
  // Smoothing may leave a trace of black in the corner pixel, so it is only required to be nearly
  // white.
  EXPECT_GT(p.Pixel(10, 10).red, 200) << "the corner is rounded off";
  g.ClearRect(15, 15, 10, 10);
  EXPECT_EQ(Rgb(p, 20, 20), 0xFFFFFFu) << "a picture clears to white";
  Picture line(10, 10);
  // No colour or pen size is set on this new picture, so the line also checks the defaults: black
  // and one pixel.
  line.Graphics().DrawLine(1, 5, 8, 5);
  EXPECT_EQ(Rgb(line, 4, 5), 0u);
  EXPECT_EQ(Rgb(line, 4, 4), 0xFFFFFFu) << "one pixel wide";
  EXPECT_EQ(Rgb(line, 4, 6), 0xFFFFFFu);

  Picture t(20, 20);
  t.Graphics().SetForeColor(Color::RGB(0, 0, 255));
  // The numbers are x, y pairs: (0, 0), (19, 0), (0, 19). The slanted side runs along x + y = 19,
  // so (3, 3) with sum 6 is inside and (17, 17) with sum 34 is outside.
  t.Graphics().FillPolygon({0, 0, 19, 0, 0, 19});
  EXPECT_EQ(Rgb(t, 3, 3), 0x0000FFu);
  EXPECT_EQ(Rgb(t, 17, 17), 0xFFFFFFu);
  t.Graphics().FillPolygon({0, 0, 5});  // not a polygon: nothing, no failure
}

TEST_F(GraphicsTest, TextMetricsComeFromRealFonts) {
  Picture p(320, 60);
  auto& g = p.Graphics();
  g.SetTextFont("System");
  g.SetTextSize(12);
  const double iii = g.StringWidth("iii");
  const double www = g.StringWidth("WWW");
  EXPECT_GT(iii, 0);
  EXPECT_GT(www, iii * 1.5);
  // The one-pixel allowance leaves room for spacing adjustments where the i meets the W.
  EXPECT_NEAR(g.StringWidth("iiiWWW"), iii + www, 1.0);
  EXPECT_GT(g.TextAscent(), 5);
  EXPECT_LT(g.TextAscent(), g.TextHeight());
  g.SetBold(true);
  EXPECT_GT(g.StringWidth("WWW"), www - 0.01);
  // Bold has to go off again before the next comparison, since the width it is held against was
  // measured in the plain style at size 12.
  g.SetBold(false);
  // "" is the interface font too; a bigger size is wider.
  g.SetTextFont("");
  EXPECT_DOUBLE_EQ(g.StringWidth("WWW"), www);
  g.SetTextSize(24);
  // Doubling the size should nearly double the width; 1.7 leaves room for fonts whose widths don't
  // grow exactly in step.
  EXPECT_GT(g.StringWidth("WWW"), www * 1.7);
}

TEST_F(GraphicsTest, WrappingCountsLinesAndCondensingStaysInsideItsWidth) {
  Picture p(320, 60);
  auto& g = p.Graphics();
  g.SetTextSize(12);
  // A width of 0 means no wrapping, which gives the height of a single line as the unit for the
  // checks below.
  const double line = g.StringHeight("word", 0);
  const std::string text = "one two three four five six seven eight nine ten";
  // Wide enough for "three four" with a pixel to spare. The text has 48 characters and about ten
  // fit on a line, so at least 4 lines are needed.
  const double narrow = g.StringWidth("three four") + 1;
  const double height = g.StringHeight(text, narrow);
  EXPECT_GE(height, 4 * line);
  EXPECT_DOUBLE_EQ(g.StringHeight("a\rb\nc", 0), 3 * line) << "every line ending breaks";

  g.SetForeColor(Color::Black());
  g.DrawString(text, 0, 30, 60, true);
  // 30 is the baseline, so the letters are looked for mostly above it, in rows 15 to 34.
  EXPECT_TRUE(Inked(p, 0, 60, 15, 35));
  // Starts at 61, leaving column 60 free for a smoothed edge. The assertion ends the test at the
  // first stray pixel instead of reporting thousands.
  for (int x = 61; x < 320; ++x) {
    for (int y = 0; y < 60; ++y) ASSERT_EQ(Rgb(p, x, y), 0xFFFFFFu) << x << "," << y;
  }
}

TEST_F(GraphicsTest, TextThatFitsItsMeasuredWidthStaysOnOneLine) {
  Picture p(320, 60);
  Graphics& g = p.Graphics();
  for (const double size : {10.0, 12.0, 13.0, 16.0}) {
    for (const bool bold : {false, true}) {
      g.SetTextSize(size);
      g.SetBold(bold);
      for (const std::string text : {"Back", "OK", "Cancel", "Export all", "Wi"}) {
        SCOPED_TRACE(text + " " + std::to_string(size) + (bold ? " bold" : ""));
        const double width = g.StringWidth(text);
        // Measuring and wrapping must agree to the last fraction: if wrapping saw the text as
        // slightly wider than StringWidth does, "Export all" would break at its space and come out
        // two lines high.
        EXPECT_DOUBLE_EQ(g.StringHeight(text, width), g.StringHeight(text, 0)) << "at its own width";
        EXPECT_DOUBLE_EQ(g.StringHeight(text, width + 1), g.StringHeight(text, 0));
      }
    }
  }
  // Text wider than the width still wraps.
  g.SetTextSize(12);
  g.SetBold(false);
  const double one = g.StringHeight("Export all", 0);
  // This width holds "Export" but not "Export all", so the second word goes to a second line.
  EXPECT_DOUBLE_EQ(g.StringHeight("Export all", g.StringWidth("Export") + 1), 2 * one);
}

TEST_F(GraphicsTest, RightToLeftFollowsTheFirstStrongCharacter) {
  EXPECT_TRUE(Graphics::IsRightToLeft("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"));         // Hebrew
  EXPECT_TRUE(Graphics::IsRightToLeft("12 \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 abc"));  // digits, then Arabic
  // The Latin letters come first and settle the direction; the Hebrew after them no longer counts.
  EXPECT_FALSE(Graphics::IsRightToLeft("abc \xD7\xA9\xD7\x9C"));
  EXPECT_FALSE(Graphics::IsRightToLeft(""));
}

// A 3x2 picture: red, green, blue / white, black, grey.
PicturePtr Sample() {
  auto p = std::make_shared<Picture>(3, 2);
  const Color colours[] = {Color::RGB(255, 0, 0), Color::RGB(0, 255, 0), Color::RGB(0, 0, 255),
                           Color::White(),        Color::Black(),        Color::RGB(128, 128, 128)};
  // Fills row by row: i = 4 gives column 4 % 3 = 1 and row 4 / 3 = 1, the black pixel.
  for (int i = 0; i < 6; ++i) p->SetPixel(i % 3, i / 3, colours[i]);
  return p;
}

TEST_F(GraphicsTest, PicturesAreReadByContentWhateverTheirName) {
  const auto folder = test::Sandbox::NewFolder("pictures");
  auto sample = Sample();
  // Save takes the format from its argument, not from the name. The rename then leaves PNG data
  // under a .tif name, so opening by extension would pick the wrong reader.
  sample->Save((folder / "real.png").string(), Picture::Format::PNG);
  std::filesystem::rename(folder / "real.png", folder / "Dialog.tif");
  sample->Save((folder / "photo.pct").string(), Picture::Format::JPEG, 100);

  auto png = Picture::Open((folder / "Dialog.tif").string());
  ASSERT_TRUE(png);
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 2; ++y) EXPECT_EQ(Rgb(*png, x, y), Rgb(*sample, x, y));
  }
  auto jpeg = Picture::Open((folder / "photo.pct").string());
  ASSERT_TRUE(jpeg);
  // JPEG is lossy even at quality 100, so only the width is compared, not the colours.
  EXPECT_EQ(jpeg->Width(), 3);

  test::WriteFile(folder / "notes.png", "this is not a picture");
  // Content that can't be read and a file that isn't there both answer null, whereas a failed Save
  // raises.
  EXPECT_EQ(Picture::Open((folder / "notes.png").string()), nullptr);
  EXPECT_EQ(Picture::Open((folder / "missing.png").string()), nullptr);
  EXPECT_EQ(Picture::FromData(""), nullptr);
  EXPECT_THROW(sample->Save((folder / "no" / "such" / "dir.png").string(), Picture::Format::PNG),
               IOException);
}

TEST_F(GraphicsTest, TiffPicturesLoad) {
  // A 1x1 uncompressed RGB TIFF (little-endian), written by hand.
  const unsigned char tiff[] = {'I',  'I',  42, 0, 8, 0, 0, 0,                // header, first directory at 8
                                9,    0,                                      // nine entries
                                0x00, 0x01, 3,  0, 1, 0, 0, 0, 1,   0, 0, 0,  // width 1
                                0x01, 0x01, 3,  0, 1, 0, 0, 0, 1,   0, 0, 0,  // height 1
                                0x02, 0x01, 3,  0, 3, 0, 0, 0, 122, 0, 0, 0,  // bits per sample at 122
                                0x03, 0x01, 3,  0, 1, 0, 0, 0, 1,   0, 0, 0,  // no compression
                                0x06, 0x01, 3,  0, 1, 0, 0, 0, 2,   0, 0, 0,  // RGB
                                0x11, 0x01, 4,  0, 1, 0, 0, 0, 128, 0, 0, 0,  // strip at 128
                                0x15, 0x01, 3,  0, 1, 0, 0, 0, 3,   0, 0, 0,  // three samples per pixel
                                0x16, 0x01, 3,  0, 1, 0, 0, 0, 1,   0, 0, 0,  // one row per strip
                                0x17, 0x01, 4,  0, 1, 0, 0, 0, 3,   0, 0, 0,  // strip of three bytes
                                0,    0,    0,  0,                            // no next directory
                                8,    0,    8,  0, 8, 0,                      // bits per sample (offset 122)
                                10,   200,  30};                              // the pixel
  // The length is given explicitly because the data is full of zero bytes, and a string built from
  // the pointer alone would end at the first.
  const std::string bytes(reinterpret_cast<const char*>(tiff), sizeof tiff);
  auto p = Picture::FromData(bytes);
  ASSERT_TRUE(p) << "the TIFF reader plug-in is missing";
  EXPECT_EQ(Rgb(*p, 0, 0), 0x0AC81Eu);
}

TEST_F(GraphicsTest, AlphaBecomesTheMaskAndSurvivesSaving) {
  auto p = Solid(4, 1, Color::RGB(0, 0, 255));
  auto mask = p->Mask();
  // Pixels 2 and 3 are left as they were, so the mask reads white, grey, black, black:
  // transparent, half, opaque, opaque.
  mask->SetPixel(0, 0, Color::White());
  mask->SetPixel(1, 0, Color::RGB(128, 128, 128));
  const auto file = test::Sandbox::NewFolder("alpha") / "a.png";
  p->Save(file.string(), Picture::Format::PNG);
  auto back = Picture::Open(file.string());
  ASSERT_TRUE(back);
  // Must come before Mask() is called, because that call gives a picture without a mask a new
  // opaque one.
  ASSERT_TRUE(back->HasMask());
  EXPECT_EQ(Rgb(*back->Mask(), 0, 0), 0xFFFFFFu);
  EXPECT_NEAR(back->Mask()->Pixel(1, 0).red, 128, 1);
  EXPECT_EQ(Rgb(*back->Mask(), 3, 0), 0u);
  EXPECT_EQ(Rgb(*back, 3, 0), 0x0000FFu);
}

TEST_F(GraphicsTest, ScaledAndRotatedCopies) {
  auto p = Solid(20, 4, Color::RGB(255, 0, 0));
  auto scaled = p->Scaled(10, 2);
  EXPECT_EQ(scaled->Width(), 10);
  EXPECT_EQ(Rgb(*scaled, 5, 1), 0xFF0000u);
  auto turned = p->Rotated(std::numbers::pi / 2);
  // A quarter turn swaps the 20x4 sides; the margin of 1 allows for rounding the turned bounds to
  // whole pixels.
  EXPECT_NEAR(turned->Width(), 4, 1);
  EXPECT_NEAR(turned->Height(), 20, 1);
  EXPECT_NE(scaled, p) << "new pictures, by identity";
}

TEST_F(GraphicsTest, ShapesDrawCentredScaledAndTurned) {
  auto red = Solid(20, 4, Color::RGB(255, 0, 0));
  Picture target(100, 100);
  PixmapShape bar(red);
  target.Graphics().DrawObject(bar, 50, 50);
  // Centred on (50, 50), the 20x4 bar covers columns 40 to 59 and rows 48 to 51, so (41, 50) is
  // near its left end and (50, 54) below it.
  EXPECT_EQ(Rgb(target, 41, 50), 0xFF0000u);
  EXPECT_EQ(Rgb(target, 50, 54), 0xFFFFFFu);

  Picture turned(100, 100);
  bar.SetRotation(std::numbers::pi / 2);
  bar.SetScale(0.5);
  turned.Graphics().DrawObject(bar, 50, 50);
  // At half size the bar is 10x2, and turned it stands 2 wide and 10 high: columns 49 to 50, rows
  // 45 to 54. Without the turn, row 46 would be white.
  EXPECT_EQ(Rgb(turned, 50, 46), 0xFF0000u);
  EXPECT_EQ(Rgb(turned, 44, 50), 0xFFFFFFu);

  auto box = std::make_shared<RoundRectShape>();
  box->width = 20;
  box->height = 10;
  box->cornerWidth = box->cornerHeight = 4;
  box->fillColor = Color::RGB(0, 255, 0);
  box->borderWidth = 0;
  box->SetX(10);
  auto label = std::make_shared<TextShape>();
  label->text = "Hi";
  label->textSize = 14;
  label->SetX(-20);
  Group2D group;
  group.Append(box);
  group.Append(label);
  Picture g(100, 100);
  g.Graphics().DrawObject(group, 50, 50);
  // Positions inside a group are offsets from where the group is drawn: the box's centre is at 50
  // + 10 = 60 and the label's at 50 - 20 = 30. The box begins at column 50, so ink in columns 20
  // to 39 can only be the label's.
  EXPECT_EQ(Rgb(g, 60, 50), 0x00FF00u);
  EXPECT_TRUE(Inked(g, 20, 40, 35, 51)) << "the text shape draws around its centre, above its baseline";

  // Shapes attached to a picture come with it.
  auto host = Solid(10, 10, Color::White());
  auto dot = std::make_shared<RoundRectShape>();
  dot->width = dot->height = 4;
  dot->fillColor = Color::Black();
  // Here the position counts from the picture's top left corner. The host itself is plain white,
  // so black at (5, 5) in the copy must come from the attached dot.
  dot->SetX(5);
  dot->SetY(5);
  host->Objects()->Append(dot);
  Picture copy(10, 10);
  copy.Graphics().DrawPicture(*host, 0, 0);
  EXPECT_EQ(Rgb(copy, 5, 5), 0u);
}

}  // namespace
}  // namespace qrv
