/*
 * Works out sizes and positions for photos and movies, and draws new pictures from given ones.
 * ComposeImageScreen takes the photo's turn and scale from PhotoLayout and paints its layers back
 * to front, and PicScale takes its target size from PicScaleSize. The other functions stand alone.
 * Nothing is kept between calls, and the pictures passed in are only read, so a caller gets a
 * fresh picture and still has its own.
 */
#include "views/files/MediaView.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/gui/PixmapShape.h"
#include "platform/runtime/Exceptions.h"

namespace qrv::mediaview {

PhotoGeometry PhotoLayout(int width, int height) {
  PhotoGeometry g;
  g.turned = height < width;
  g.rotation = g.turned ? kQuarterTurn : 0;
  const int shorter = std::min(width, height);
  const int longer = std::max(width, height);
  // The shorter side sets the scale, so a 1024 x 768 photo is turned, scaled by a third and shown
  // 256 across and 341 down, the fraction being cut off.
  g.scale = 256.0 / shorter;
  g.shownWidth = static_cast<int>(g.scale * shorter);
  g.shownHeight = static_cast<int>(g.scale * longer);
  return g;
}

// Background, gradient and blur may each be null and are then skipped; the photo is needed, as its
// size is read unchecked.
PicturePtr ComposeImageScreen(int width, int height, int greyWidth, int greyHeight,
                              const ImageScreenParts& parts) {
  auto screen = std::make_shared<Picture>(width, height);
  Graphics& g = screen->Graphics();
  if (parts.background) g.DrawPicture(*parts.background, 0, 0);
  g.SetForeColor(Color::RGB(0x80, 0x80, 0x80));
  g.FillRect(0, kBandHeight, greyWidth, greyHeight);
  if (parts.gradient) g.DrawPicture(*parts.gradient, 0, kBandHeight);

  const PhotoGeometry geometry = PhotoLayout(parts.photo->Width(), parts.photo->Height());
  auto shadow = std::make_shared<Picture>(geometry.shownWidth, geometry.shownHeight);
  shadow->Graphics().SetForeColor(Color::RGB(0, 0, 0));
  shadow->Graphics().FillRect(0, 0, shadow->Width(), shadow->Height());
  // White in a mask is see-through, so the black shadow starts out invisible and shows only where
  // the blur picture darkens the mask.
  Graphics& shadowMask = shadow->Mask()->Graphics();
  shadowMask.SetForeColor(Color::RGB(255, 255, 255));
  shadowMask.FillRect(0, 0, shadow->Width(), shadow->Height());
  if (parts.blur)
    shadowMask.DrawPicture(*parts.blur, 0, 0, shadow->Width(), shadow->Height(), 0, 0, parts.blur->Width(),
                           parts.blur->Height());
  PixmapShape shadowShape(shadow);
  shadowShape.SetScale(kShadowScale);
  // Drawn before the photo and centred 5 pixels right of and below it, so the shadow shows past
  // its edges. It needs no rotation because its size is already the upright one.
  g.DrawObject(shadowShape, kShadowCentreX, kShadowCentreY);

  PixmapShape photoShape(parts.photo);
  photoShape.SetRotation(geometry.rotation);
  photoShape.SetScale(geometry.scale);
  g.DrawObject(photoShape, kPhotoCentreX, kPhotoCentreY);

  // Only the band is see-through; the new mask is opaque everywhere else.
  Graphics& mask = screen->Mask()->Graphics();
  mask.SetForeColor(Color::RGB(255, 255, 255));
  mask.FillRect(0, 0, kBandWidth, kBandHeight);
  return screen;
}

MovieGeometry MovieLayout(int width, int height) {
  MovieGeometry m;
  m.width = width;
  m.height = height;
  // The shorter side is kept and the longer one recomputed: 296 x 400 becomes 296 x 393, with its
  // top at (432 - 393) / 2 + 48 = 67.
  if (m.width < m.height) {
    m.height = static_cast<int>(m.width * 1.33);
  } else {
    m.width = static_cast<int>(m.height * 1.33);
  }
  m.left = 12;
  m.top = (432 - m.height) / 2 + 48;
  return m;
}

Size PicScaleSize(int width, int height, int maxWidth, int maxHeight, int maxFactor) {
  float f = std::min(static_cast<float>(maxWidth) / static_cast<float>(width),
                     static_cast<float>(maxHeight) / static_cast<float>(height));
  // Caps enlargement: 10 x 10 in a 100 x 100 box with a factor of 2 gets 2 * 0.8 = 1.6, so 16 x
  // 16.
  f = std::min(f, static_cast<float>(maxFactor));
  f = f * 0.8f;
  return Size{std::max(1, static_cast<int>(static_cast<float>(width) * f)),
              std::max(1, static_cast<int>(static_cast<float>(height) * f))};
}

PicturePtr PicScale(const Picture& source, int maxWidth, int maxHeight, int maxFactor) {
  const Size size = PicScaleSize(source.Width(), source.Height(), maxWidth, maxHeight, maxFactor);
  auto scaled = std::make_shared<Picture>(size.width, size.height);
  scaled->Graphics().DrawPicture(source, 0, 0, size.width, size.height, 0, 0, source.Width(),
                                 source.Height());
  return scaled;
}

PicturePtr PicRotate(const Picture& source) {
  auto turned = std::make_shared<Picture>(source.Height(), source.Width());
  // The shape needs a picture it can share; the source is copied into one.
  auto copy = std::make_shared<Picture>(source.Width(), source.Height());
  copy->Graphics().DrawPicture(source, 0, 0);
  PixmapShape shape(copy);
  shape.SetRotation(kQuarterTurn);
  // The sides are swapped, so the turned picture fits when centred; dividing by 2.0 keeps the half
  // pixel of an odd side.
  turned->Graphics().DrawObject(shape, turned->Width() / 2.0, turned->Height() / 2.0);
  return turned;
}

PicturePtr Blur(const Picture& source, int radius) {
  if (radius < 0) throw InvalidArgumentException("A blur needs a radius of 0 or more");
  const int w = source.Width();
  const int h = source.Height();
  // Summed-area tables, one per channel: every window sum in four look-ups, whatever the radius.
  const std::size_t stride = static_cast<std::size_t>(w) + 1;
  // 64 bits, because a channel's sum can pass the 32-bit range at about 8.4 million pixels.
  std::vector<std::int64_t> sums[3];
  for (auto& table : sums) table.assign(stride * (static_cast<std::size_t>(h) + 1), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Color c = source.Pixel(x, y);
      const int channel[3] = {c.red, c.green, c.blue};
      for (int k = 0; k < 3; ++k) {
        auto& t = sums[k];
        // Each entry sums all pixels above and to the left, from entries already filled, so the
        // rows must run in order. The extra zero row and column spare the edges a special case.
        t[(y + 1) * stride + x + 1] =
            channel[k] + t[y * stride + x + 1] + t[(y + 1) * stride + x] - t[y * stride + x];
      }
    }
  }
  auto blurred = std::make_shared<Picture>(w, h);
  for (int y = 0; y < h; ++y) {
    // The window's end is exclusive and cut at the border: with radius 1, a corner of a larger
    // picture averages 4 pixels and an inner one 9.
    const int y0 = std::max(0, y - radius), y1 = std::min(h, y + radius + 1);
    for (int x = 0; x < w; ++x) {
      const int x0 = std::max(0, x - radius), x1 = std::min(w, x + radius + 1);
      const std::int64_t count = static_cast<std::int64_t>(x1 - x0) * (y1 - y0);
      int mean[3];
      for (int k = 0; k < 3; ++k) {
        const auto& t = sums[k];
        const std::int64_t total =
            t[y1 * stride + x1] - t[y0 * stride + x1] - t[y1 * stride + x0] + t[y0 * stride + x0];
        // Adding half the count rounds to nearest: over 9 pixels, a sum of 40 gives 4 and 41 gives
        // 5. The count is at least 1, as the window holds its own pixel.
        mean[k] = static_cast<int>((total + count / 2) / count);
      }
      blurred->SetPixel(x, y, Color::RGB(mean[0], mean[1], mean[2]));
    }
  }
  return blurred;
}

}  // namespace qrv::mediaview
