#include "ui/controls/ImageBorder.h"

#include "platform/gui/Graphics.h"
#include "platform/runtime/Exceptions.h"

namespace qrv::ImageBorder {

namespace {

// A copy of a rectangle of the picture into itself, scaled to the destination (the platform reads
// the source as it was before the copy, so overlapping rectangles behave as a move).
void CopyWithin(Picture& picture, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
  picture.Graphics().DrawPicture(picture, dx, dy, dw, dh, sx, sy, sw, sh);
}

}  // namespace

PicturePtr StretchImage(const PicturePtr& source, int width, int height) {
  if (!source) throw NilObjectException("ImageBorder.StretchImage: no source picture");
  const int sw = source->Width();
  const int sh = source->Height();
  PicturePtr sourceMask = source->Mask();

  auto result = std::make_shared<Picture>(width, height, 32);
  // The picture's copies run before it has a mask: a picture copied into itself is drawn through
  // its mask, which would blend partly transparent pixels with what lies beneath. The picture and
  // the mask copies do not depend on one another, so doing one set after the other is the same.
  result->Graphics().DrawPicture(*source, 0, 0);
  const int c = (sw - 1) / 2;
  const int r = (sh - 1) / 2;
  const bool wider = sw < width;
  const bool taller = sh < height;
  if (wider) {
    CopyWithin(*result, c, 0, c + 1, sh, width - c - 1, 0, c + 1, sh);
    CopyWithin(*result, c, 0, 1, sh, c + 1, 0, width - 2 * c - 1, sh);
  }
  if (taller) {
    CopyWithin(*result, 0, r + 2, width, r, 0, height - r + 1, width, r);
    CopyWithin(*result, 0, r + 1, width, 1, 0, r + 1, width, height - 2 * r + 1);
  }

  Picture& mask = *result->Mask();
  mask.Graphics().DrawPicture(*sourceMask, 0, 0);
  if (wider) {
    CopyWithin(mask, c + 1, 0, c, sh, width - c, 0, c, sh);
    CopyWithin(mask, c + 1, 0, 1, sh, c + 1, 0, width - 2 * c, sh);
  }
  if (taller) {
    CopyWithin(mask, 0, r + 2, width, r, 0, height - r + 1, width, r);
    CopyWithin(mask, 0, r + 1, width, 1, 0, r + 1, width, height - 2 * r + 1);
  }
  return result;
}

}  // namespace qrv::ImageBorder
