#pragma once

#include "platform/gui/Picture.h"

// The media screens' geometry and the picture operations, apart from any window: what size and
// turn a photo gets on the image screen, where the movie player goes, and the three operations
// that make a new picture of an old one.
namespace qrv::mediaview {

// The quarter turn the image screen and PicRotate give a picture. It is a hair short of pi/2, as
// the screen has always drawn it; kept so that pictures keep their pixels.
inline constexpr double kQuarterTurn = 1.5707957651346172;

// A photo on the image screen: turned upright when wider than tall, its shorter side made 256.
struct PhotoGeometry {
  bool turned = false;
  double rotation = 0;
  double scale = 1;
  // The photo's size on screen and the shadow picture's size (before its own 1.1 scale): the
  // shorter side across, the longer down, whichever way the photo lies.
  int shownWidth = 0;
  int shownHeight = 0;
};
PhotoGeometry PhotoLayout(int width, int height);

// Where the image screen puts its layers.
inline constexpr int kBandWidth = 320;
inline constexpr int kBandHeight = 48;
inline constexpr double kPhotoCentreX = 160, kPhotoCentreY = 264;
inline constexpr double kShadowCentreX = 165, kShadowCentreY = 269;
inline constexpr double kShadowScale = 1.1;

// The image screen of width x height: background, grey band under the gradient from the top of
// the content (kBandHeight), the shadow and the photo laid out by PhotoLayout, and the top band
// kBandWidth x kBandHeight left transparent for the navigation bar. `greyWidth` x `greyHeight`
// is the size of the grey layer (the canvas's backdrop at that moment, or the screen's size).
struct ImageScreenParts {
  PicturePtr background;  // drawn at its own size
  PicturePtr gradient;    // already stretched to the window
  PicturePtr blur;        // the shadow's soft shape, stretched to the shadow here
  PicturePtr photo;
};
PicturePtr ComposeImageScreen(int width, int height, int greyWidth, int greyHeight,
                              const ImageScreenParts& parts);

// The movie player's place after its width is set to 296: its height then follows the 1.33
// rule of the taller or the wider side; left 12, centred in the content below the bar.
struct MovieGeometry {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
inline constexpr int kMovieWidth = 296;
inline constexpr int kMovieCanvasTop = 500;
MovieGeometry MovieLayout(int width, int height);

// The size picScale makes: f = min(maxWidth / w, maxHeight / h, maxFactor) * 0.8 in single
// precision, then w * f by h * f made whole (at least 1).
struct Size {
  int width = 0;
  int height = 0;
};
Size PicScaleSize(int width, int height, int maxWidth, int maxHeight, int maxFactor);

// A new picture: the source stretched into PicScaleSize.
PicturePtr PicScale(const Picture& source, int maxWidth, int maxHeight, int maxFactor);

// A new picture of the source turned by kQuarterTurn: height wide and width high.
PicturePtr PicRotate(const Picture& source);

// A new picture of the same size with a box blur of radius r (0 or more): each pixel the mean of
// the source pixels within r of it that lie inside the picture, so edges keep their brightness.
// InvalidArgumentException for a negative radius.
PicturePtr Blur(const Picture& source, int radius);

}  // namespace qrv::mediaview
